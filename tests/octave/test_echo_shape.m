% EchoShape through the real host: the printed dimensions and the copy.

text = evalc('B = EchoShape(zeros(2, 3, 4));');
assert(strcmp(text, sprintf('numDimensions = 3 \nnumElements[0] = 2 \nnumElements[1] = 3 \nnumElements[2] = 4 \n')));
assert(isequal(size(B), [2 3 4]));

A = reshape(1:12, 3, 4) + 1i;
text = evalc('B = EchoShape(A);');
assert(strcmp(text, sprintf('numDimensions = 2 \nnumElements[0] = 3 \nnumElements[1] = 4 \n')));
assert(isequal(B, A));

s = struct('a', {1, 'two'}, 'b', {{3}, int8(4)});
c = {s, 1:3};
assert(isequal(EchoShape(s), s));
assert(isequal(EchoShape(c), c));
assert(isequal(size(EchoShape(zeros(0, 5))), [0 5]));

expect_error('EchoShape:nargin', @EchoShape);
