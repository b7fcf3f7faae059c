function varargout = BlochDoc(varargin)
% Open the toolbox's pages (guide, tutorials, one page per function) in a web browser.
%
%   BlochDoc
%   BlochDoc(name)
%   file = BlochDoc(name)
%
%   Octave's doc reads Octave's own manual, which knows nothing of this
%   toolbox (and a minimal install has no manual at all); BlochDoc opens the
%   toolbox's HTML pages instead, in the system's web browser, and prints
%   the page's file, to open by hand where no browser starts (a machine
%   without a display). Asked for a result, it opens nothing and returns
%   the file. The pages lie in the doc folder beside the functions (an
%   installed package) or beside their folder (build/doc, for build/oct and
%   build/mex); "make" writes them where cmark-gfm is installed. In MATLAB,
%   doc lists the same pages too.
%
%   Input
%     name  the page: a function (SimEnsemble), a page of the guide by its
%           file name (getting-started, tutorial-spin-echo), functions (the
%           index of functions) or search (the search page); without it,
%           the start page
%
%   Output
%     file  the page's file, an absolute path (char row)
%
%   Example
%     BlochDoc                   % the start page
%     BlochDoc SimEnsemble       % one function's page
%     file = BlochDoc('tutorial-spin-echo')   % its path, nothing opened
%
%   Errors: BlochDoc:nargin (more than one argument), BlochDoc:nargout (more
%   than one result), BlochDoc:notChar (a name that is not a char row),
%   BlochDoc:noPages (no pages beside the functions), BlochDoc:unknownPage
%   (no page of that name).
%
%   See also SimEnsemble, EchoShape.

%!test
%! folder = fileparts(which('BlochDoc'));
%! built = exist(fullfile(folder, 'doc', 'index.html'), 'file') == 2 || ...
%!         exist(fullfile(fileparts(folder), 'doc', 'index.html'), 'file') == 2;
%! if built
%!   file = BlochDoc('SimEnsemble');
%!   assert(exist(file, 'file') == 2);
%!   [~, page] = fileparts(file);
%!   assert(page, 'SimEnsemble');
%!   [~, page] = fileparts(BlochDoc());
%!   assert(page, 'index');
%! end
%!error id=BlochDoc:notChar BlochDoc(3)
%!error id=BlochDoc:nargin BlochDoc('SimEnsemble', 2)

  if nargin > 1
    error('BlochDoc:nargin', 'BlochDoc: %d arguments given; at most one is taken, the page''s name', nargin);
  end
  if nargout > 1
    error('BlochDoc:nargout', 'BlochDoc: %d results asked for; it gives one, the page''s file', nargout);
  end
  name = 'index';
  if nargin == 1
    name = varargin{1};
    if ~ischar(name) || size(name, 1) ~= 1 || ndims(name) ~= 2
      error('BlochDoc:notChar', 'BlochDoc: the page''s name must be a char row, such as ''SimEnsemble''');
    end
  end

  folder = pages_folder();
  file = page_file(folder, name);
  if nargout == 1
    varargout{1} = file;
    return;
  end
  fprintf('%s\n', file);
  % A URL of forward slashes, three after file: before a drive letter too.
  url = strrep(file, '\', '/');
  if url(1) ~= '/'
    url = ['/' url];
  end
  status = 1;
  try
    status = web(['file://' url], '-browser');
  catch
  end
  if status ~= 0
    fprintf('BlochDoc: no web browser opened it; open the file above in one\n');
  end
end

function folder = pages_folder()
  % Beside the functions (an installed package), or beside their folder
  % (the build's doc folder beside build/oct and build/mex).
  here = fileparts(mfilename('fullpath'));
  candidates = {fullfile(here, 'doc'), fullfile(fileparts(here), 'doc')};
  for k = 1:numel(candidates)
    if exist(fullfile(candidates{k}, 'index.html'), 'file') == 2
      folder = candidates{k};
      return;
    end
  end
  error('BlochDoc:noPages', ['BlochDoc: no pages in %s or %s; "make" writes them ' ...
        '(with cmark-gfm installed: tools/install-deps build)'], candidates{:});
end

function file = page_file(folder, name)
  file = fullfile(folder, [name '.html']);
  if exist(file, 'file') == 2
    return;
  end
  % Names as typed in another case: simensemble, Getting-Started.
  pages = dir(fullfile(folder, '*.html'));
  names = regexprep({pages.name}, '\.html$', '');
  match = find(strcmpi(names, name), 1);
  if isempty(match)
    error('BlochDoc:unknownPage', ['BlochDoc: no page ''%s''; the pages are a function''s name, ' ...
          'a page of the guide (such as getting-started) or functions'], name);
  end
  file = fullfile(folder, pages(match).name);
end
