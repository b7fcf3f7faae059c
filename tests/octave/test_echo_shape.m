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

% An object of an old-style class (an @folder class made with class()) is
% the one value Octave cannot copy: refused as notCopyable, naming its class,
% before the copy would fail; inside a cell or a struct it copies.
folder = tempname();
mkdir(fullfile(folder, '@legacy'));
fid = fopen(fullfile(folder, '@legacy', 'legacy.m'), 'w');
fprintf(fid, 'function o = legacy()\n  o = class(struct(''a'', 1), ''legacy'');\nend\n');
fclose(fid);
addpath(folder);
err = caught_error('EchoShape:notCopyable', @EchoShape, legacy());
assert(~isempty(strfind(err.message, 'argument 1 (A) is an object of class legacy')), err.message);
evalc('inCell = EchoShape({legacy()});');
assert(strcmp(class(inCell{1}), 'legacy'));
evalc('inStruct = EchoShape(struct(''q'', legacy()));');
assert(strcmp(class(inStruct.q), 'legacy'));
% A classdef object copies as it is.
evalc('map = EchoShape(containers.Map());');
assert(isa(map, 'containers.Map'));
rmpath(folder);
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
