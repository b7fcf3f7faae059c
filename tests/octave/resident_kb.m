function kb = resident_kb(status)
  % The resident memory of this process in kB, from /proc/self/status.
  text = fileread(status);
  at = strfind(text, 'VmRSS:');
  kb = sscanf(text(at + 6:end), '%d', 1);
end
