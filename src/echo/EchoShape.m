% Print the dimensions of an array and return a copy of it.
%
%   B = EchoShape(A)
%
%   Input
%     A  any array: numeric of any class, real or complex, char, logical,
%        struct or cell, with any number of dimensions.
%
%   Output
%     B  a deep copy of A, equal in class, size, complexity and content.
%        In Octave, whose MEX interface narrows what it converts, a complex
%        A with every imaginary part 0 comes back real and a double-quoted
%        string single-quoted (in both forms; inside a struct or cell they
%        keep their form); the values are the same.
%
%   Prints the number of dimensions, then each dimension's size with its
%   index counted from 0, each line ending in a space:
%     numDimensions = 2
%     numElements[0] = 3
%     numElements[1] = 4
%
%   Example
%     B = EchoShape(zeros(2, 3, 4));   % prints 3, then sizes 2, 3 and 4
%
%   Called without an argument it raises EchoShape:nargin; given an object
%   the host cannot copy (in Octave, an object of an old-style class, made
%   by class() in an @folder), EchoShape:notCopyable.

%!test
%! % A copy of its argument, and the argument's dimensions printed.
%! A = reshape(1:24, 2, 3, 4);
%! text = evalc('B = EchoShape(A);');
%! assert(B, A);
%! assert(text, sprintf(['numDimensions = 3 \nnumElements[0] = 2 \n' ...
%!                       'numElements[1] = 3 \nnumElements[2] = 4 \n']));
