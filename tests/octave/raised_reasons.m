function [errors, warnings] = raised_reasons(src, file, scope)
  % The reasons of the errors and warnings that the shipped function whose
  % source is src/file can raise, read from the sources: its own file, and
  % every file it reaches (C++: the headers it includes, each with the .cpp
  % that defines it; .m: the private helpers it calls). Both come back as
  % sorted cell rows of reasons ('badSize', not 'SpinTable:badSize'). An
  % identifier written out with another function's name is not counted.
  % scope 'own' leaves out the layers that every function shares (host/,
  % core/), whose reasons a file reached through them may raise on some
  % call or on none: what is left is the function's own.
  [~, name] = fileparts(file);
  if nargin < 3
    scope = 'all';
  end
  files = reached_files(src, file, strcmp(scope, 'own'));
  errors = {};
  warnings = {};
  for k = 1:numel(files)
    text = fileread(fullfile(src, files{k}));
    if ~strcmp(files{k}(end-1:end), '.m')
      text = regexprep(text, '//[^\n]*', '');
    end
    [e, w] = file_reasons(text, name);
    errors = [errors, e];
    warnings = [warnings, w];
  end
  errors = unique(errors);
  warnings = unique(warnings);
end

function files = reached_files(src, file, own)
  files = {file};
  k = 1;
  while k <= numel(files)
    for next = calls_of(src, files{k})
      shared = ~isempty(regexp(next{1}, '^(host|core)/', 'once'));
      if ~any(strcmp(files, next{1})) && exist(fullfile(src, next{1}), 'file') && ~(own && shared)
        files{end+1} = next{1};
      end
    end
    k = k + 1;
  end
end

function next = calls_of(src, file)
  % The files that file brings in, as paths under src; each file's once,
  % since every function that reaches it asks again.
  persistent known
  if isempty(known)
    known = containers.Map();
  end
  key = fullfile(src, file);
  if ~isKey(known, key)
    known(key) = brought_in(src, file);
  end
  next = known(key);
end

function next = brought_in(src, file)
  text = fileread(fullfile(src, file));
  folder = fileparts(file);
  next = {};
  if numel(file) > 2 && strcmp(file(end-1:end), '.m')
    if ~isempty(regexp(folder, '(^|/)private$', 'once'))
      helpers = folder;
    else
      helpers = fullfile(folder, 'private');
    end
    code = regexprep(text, '^[ \t]*%[^\n]*', '', 'lineanchors');
    for h = dir(fullfile(src, helpers, '*.m'))'
      [~, helper] = fileparts(h.name);
      if ~isempty(regexp(code, ['\<' helper '\s*\('], 'once'))
        next{end+1} = fullfile(helpers, h.name);
      end
    end
    return;
  end
  for inc = regexp(text, '#include\s+"([^"]+)"', 'tokens')
    path = normalise(fullfile(folder, inc{1}{1}));
    next{end+1} = path;
    [d, stem, ext] = fileparts(path);
    if strcmp(ext, '.h')
      next = [next, implementations(src, d, stem)];
    end
  end
end

function files = implementations(src, folder, stem)
  % The .cpp files that define what folder/stem.h declares: the one of the
  % same name, and those beside it that include it and have no header of
  % their own (one header's functions split over several files); a
  % gateway, the .cpp beside its help file, is a function of its own.
  files = {fullfile(folder, [stem '.cpp'])};
  for c = dir(fullfile(src, folder, '*.cpp'))'
    [~, other] = fileparts(c.name);
    if ~exist(fullfile(src, folder, [other '.h']), 'file') && ~exist(fullfile(src, folder, [other '.m']), 'file') && ...
       ~isempty(regexp(fileread(fullfile(src, folder, c.name)), ['#include\s+"' stem '\.h"'], 'once'))
      files{end+1} = fullfile(folder, c.name);
    end
  end
end

function path = normalise(path)
  % a/b/../c -> a/c, ./a -> a
  parts = strsplit(path, '/');
  kept = {};
  for p = parts
    if strcmp(p{1}, '..') && ~isempty(kept)
      kept(end) = [];
    elseif ~strcmp(p{1}, '.') && ~isempty(p{1})
      kept{end+1} = p{1};
    end
  end
  path = strjoin(kept, '/');
end

function [errors, warnings] = file_reasons(text, name)
  % C++: the reason handed to a failure, a range error or a check's
  % verdict, or written into an identifier after the function's name.
  % .m: the identifier of error() and warning(), or the reason put after
  % the name the helper was given.
  own = @(ids) strip_own(ids, name);
  errors = [tokens(text, '\<(?:fail|failAt|RangeError|SequenceError)\(\s*"(\w+)"'), ...
            tokens(text, 'return\s*\{\s*"(\w+)"\s*,'), ...
            tokens(text, '\<reason\s*=\s*"(\w+)"'), ...
            tokens(text, '"%s:(\w+)"'), ...
            own(tokens(text, 'mexErrMsgIdAndTxt\(\s*"(\w+:\w+)"')), ...
            own(tokens(text, '\<error\(\s*''(\w+:\w+)''')), ...
            tokens(text, '\<error\(\s*\[\s*\w+\s*''\:(\w+)''\s*\]')];
  warnings = [tokens(text, '\<warn\(\s*"(\w+)"'), ...
              own(tokens(text, 'mexWarnMsgIdAndTxt\(\s*"(\w+:\w+)"')), ...
              own(tokens(text, '\<warning\(\s*''(\w+:\w+)''')), ...
              tokens(text, '\<warning\(\s*\[\s*\w+\s*''\:(\w+)''\s*\]')];
end

function found = tokens(text, pattern)
  found = cellfun(@(t) t{1}, regexp(text, pattern, 'tokens'), 'UniformOutput', false);
end

function reasons = strip_own(ids, name)
  reasons = {};
  for k = 1:numel(ids)
    parts = strsplit(ids{k}, ':');
    if strcmp(parts{1}, name)
      reasons{end+1} = parts{2};
    end
  end
end
