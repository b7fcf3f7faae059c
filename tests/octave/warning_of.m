function w = warning_of(call)
  % The identifier and text of the last warning that call raises, which
  % is shown on no screen.
  lastwarn('');
  evalc('call();');
  [text, id] = lastwarn();
  w = {id, text};
end
