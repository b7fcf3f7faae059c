function L = spin_field_listing()
  % The table of spin fields (core/spin_fields.h) as the program that
  % SPIN_FIELDS_LISTING names prints it: for each field its name, first row
  % (for one transmit channel), rows (0: one per channel), value at rest,
  % whether it is optional, the functions that read it, and its meaning.
  [status, text] = system(getenv('SPIN_FIELDS_LISTING'));
  assert(status == 0, 'the listing of spin fields did not run: %s', text);
  lines = strsplit(strtrim(text), char(10));
  F = numel(lines);
  L = struct('names', {cell(1, F)}, 'first', zeros(1, F), 'rows', zeros(1, F), ...
             'rest', zeros(1, F), 'optional', false(1, F), 'readers', {cell(1, F)}, ...
             'meaning', {cell(1, F)});
  for f = 1:F
    parts = strsplit(lines{f}, ' | ');
    head = strsplit(parts{1}, ' ');
    L.names{f} = head{1};
    L.first(f) = str2double(head{2});
    L.rows(f) = str2double(head{3});
    L.rest(f) = str2double(head{4});
    L.optional(f) = strcmp(head{5}, '1');
    L.readers{f} = setdiff(strsplit(strtrim(parts{2}), ' '), {'-'});
    L.meaning{f} = parts{3};
  end
end
