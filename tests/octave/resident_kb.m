function kb = resident_kb(status, field)
  % The resident memory of this process in kB, from /proc/self/status: now
  % (VmRSS), or another of its figures in kB (VmHWM: the peak so far).
  if nargin < 2
    field = 'VmRSS:';
  end
  text = fileread(status);
  at = strfind(text, field);
  kb = sscanf(text(at + numel(field):end), '%d', 1);
end
