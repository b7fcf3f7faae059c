function echo_quietly(a)
  % EchoShape(a) without its dimension report on the screen.
  evalc('EchoShape(a);');
end
