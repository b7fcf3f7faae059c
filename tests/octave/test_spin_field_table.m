% The table of spin fields (core/spin_fields.h, printed by the program that
% SPIN_FIELDS_LISTING names) holds SpinTable, its help and the guide's
% tables: the fields' names and order, their rows, the values of a spin at
% rest, which fields a table may leave out, and which function reads which
% field.

L = spin_field_listing();
F = numel(L.names);
names = L.names;
first = L.first;
rows = L.rows;
rest = L.rest;
optional = L.optional;
readers = L.readers;
meaning = L.meaning;
% Rows of one transmit channel, and of C.
width = @(C) rows + C * (rows == 0);
total = @(C) sum(width(C));
w1 = width(1);

% SpinTable: one spin at rest, its fields in order and each field's rows,
% for one transmit channel and for three. A table holds the optional fields
% where one is given (and those before it), and ends before them otherwise.
assert(~any(diff(optional) < 0), 'the optional fields stand last');
required = sum(w1(~optional));
t = SpinTable();
assert(isequal(size(t), [required 1]));
assert(isequal(fieldnames(SpinTable(t))', names(~optional)));
t = SpinTable(names{end}, rest(end));
assert(isequal(size(t), [total(1) 1]));
s = SpinTable(t, 'Channels', 1);   % one channel: its 17 rows would read as 5
assert(isequal(fieldnames(s)', names));
M = find(strcmp(names, 'M'));
M0 = find(strcmp(names, 'M0'));
for f = 1:F
  v = s.(names{f});
  assert(isequal(size(v), [1 w1(f)]), 'SpinTable gives %s as %dx%d', names{f}, size(v));
  assert(isequal(v, t(first(f):first(f) + w1(f) - 1).'));
  if f == M
    assert(isequal(v, [0 0 rest(M0)]));
  else
    assert(isequal(v, repmat(rest(f), 1, w1(f))), 'SpinTable: %s at rest', names{f});
  end
end
three = SpinTable('B1', [1 2 3; 4 5 6]);
w3 = width(3);
assert(isequal(size(three), [sum(w3(~optional)) 2]));
B1 = find(strcmp(names, 'B1'));
assert(isequal(three(first(B1):first(B1) + 2, :), [1 2 3; 4 5 6].'));

% The help files that give the layout, "r (rows 1-3), M (4-6), cs (7), ...",
% in table order (for one transmit channel): SpinTable's every field, a
% function's those that are not optional and the optional ones it reads.
functions = unique([readers{:}]);
for name = [{'SpinTable'}, functions]
  help_text = help(name{1});
  at = strfind(help_text, 'r (rows ');
  if isempty(at)
    continue;
  end
  shown = find(~optional | strcmp(name{1}, 'SpinTable') | cellfun(@(r) any(strcmp(r, name{1})), readers));
  layout = regexp(help_text(at(1):end), '(?<name>\w+) \((?:rows )?(?<first>\d+)(?:-(?<last>\d+))?\)', 'names');
  assert(numel(layout) >= numel(shown), '%s help: %d fields in its layout, %d are needed', name{1}, numel(layout), numel(shown));
  for k = 1:numel(shown)
    f = shown(k);
    assert(strcmp(layout(k).name, names{f}), '%s help: %s where %s stands', name{1}, layout(k).name, names{f});
    assert(str2double(layout(k).first) == first(f), '%s help: first row of %s', name{1}, names{f});
    last = first(f) + w1(f) - 1;
    if last > first(f)
      assert(str2double(layout(k).last) == last, '%s help: last row of %s', name{1}, names{f});
    end
  end
end

% The guide: the table of fields and their meanings, the table of rows, and
% the fields each function uses.
here = fileparts(mfilename('fullpath'));
page = fileread(fullfile(here, '..', '..', 'docs', 'guide', 'spins-tables-pulses.md'));
described = regexp(page, '\n\| `(?<name>\w+)` \| [^|\n]* \| (?<meaning>[^|\n]*) \|', 'names');
for f = 1:F
  assert(strcmp(described(f).name, names{f}), 'guide: field %s where %s stands', described(f).name, names{f});
  assert(strncmp(described(f).meaning, meaning{f}, numel(meaning{f})), ...
         'guide: %s is "%s", the table says "%s"', names{f}, described(f).meaning, meaning{f});
end
listed = regexp(page, '\n\| (?<first>\d+)(?:–(?<last>\d+))? \| `(?<name>\w+)`', 'names');
assert(numel(listed) == F, 'the guide lists %d table fields, the table has %d', numel(listed), F);
for f = 1:F
  assert(strcmp(listed(f).name, names{f}), 'guide: %s where %s stands', listed(f).name, names{f});
  assert(str2double(listed(f).first) == first(f), 'guide: first row of %s', names{f});
  if w1(f) > 1
    assert(str2double(listed(f).last) == first(f) + w1(f) - 1, 'guide: rows of %s', names{f});
  end
end
for k = 1:numel(functions)
  row = regexp(page, ['\n\| `' functions{k} '` \|[^\n]*\| ([^|\n]*) \|\n'], 'tokens', 'once');
  assert(~isempty(row), 'guide: no row for %s', functions{k});
  used = strtrim(regexprep(row{1}, '\(.*\)', ''));
  expected = strjoin(names(cellfun(@(r) any(strcmp(r, functions{k})), readers)), ', ');
  assert(strcmp(used, expected), 'guide: %s uses %s, the table says %s', functions{k}, used, expected);
end
