function state = list_state(file)
  % What a package list file holds, or '' when there is none: to check that
  % a test leaves the user's package lists as they were.
  state = '';
  if exist(file, 'file')
    state = fileread(file);
  end
end
