% The release's version and date, kept in CMakeLists.txt, stand the same in
% Contents.m, the package's DESCRIPTION, NEWS.md, CITATION.cff and the
% README's pkg install line; the
% package's COPYING is the licence at the root. Between releases the version
% is the next one, its date "unreleased", and CITATION.cff cites the last
% release that NEWS.md dates.
version = getenv('TOOLBOX_VERSION');
date = getenv('TOOLBOX_RELEASE_DATE');
root = getenv('TOOLBOX_SOURCE_DIR');
assert(~isempty(regexp(version, '^\d+\.\d+\.\d+$', 'once')), 'version "%s"', version);
released = ~isempty(regexp(date, '^\d{4}-\d{2}-\d{2}$', 'once'));
assert(released || strcmp(date, 'unreleased'), 'release date "%s"', date);

contents = fileread(fullfile(getenv('TOOLBOX_MEX_DIR'), 'Contents.m'));
months = {'Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'};
day = ['(' date ')'];
if released
  day = sprintf('%s-%s-%s', date(9:10), months{str2double(date(6:7))}, date(1:4));
end
assert(~isempty(strfind(contents, sprintf('%% Version %s %s\n', version, day))), ...
       'Contents.m does not give version %s of %s', version, day);

% (Changes since the release stand above it, under "Unreleased".)
news = regexp(fileread(fullfile(root, 'NEWS.md')), '\n## ([^\n]*)', 'tokens');
news = [news{:}];
news = news(~strcmp(news, 'Unreleased'));
assert(strcmp(news{1}, sprintf('%s (%s)', version, date)), ...
       'the newest release in NEWS.md is "%s", not "%s (%s)"', news{1}, version, date);

cited = {version, date};
if ~released
  % The last release: the newest entry of NEWS.md with a date.
  dated = regexp(news, '^(\d+\.\d+\.\d+) \((\d{4}-\d{2}-\d{2})\)$', 'tokens', 'once');
  dated = dated(~cellfun(@isempty, dated));
  assert(~isempty(dated), 'NEWS.md dates no release');
  cited = dated{1};
end
% A release's entry names the commit it was cut from and its tag; where this
% is a clone that holds the tag, the tag stands at that commit.
cuts = regexp(fileread(fullfile(root, 'NEWS.md')), ...
              '\n## (\d+\.\d+\.\d+) \([^)\n]*\)\n\nCut from commit ([0-9a-f]{7,40}), tagged `v([^`]+)`', 'tokens');
assert(~isempty(cuts), 'NEWS.md names no commit a release was cut from');
for k = 1:numel(cuts)
  [release, commit, tag] = deal(cuts{k}{:});
  assert(strcmp(tag, release), 'NEWS.md tags %s as v%s', release, tag);
  [status, out] = system(sprintf('git -C "%s" rev-parse -q --verify "v%s^{commit}" 2>/dev/null', root, tag));
  if status == 0
    assert(strncmp(strtrim(out), commit, numel(commit)), 'v%s stands at %s, not at %s', tag, strtrim(out), commit);
  end
end

citation = fileread(fullfile(root, 'CITATION.cff'));
assert(~isempty(strfind(citation, sprintf('\nversion: %s\n', cited{1}))), ...
       'CITATION.cff does not give version %s', cited{1});
assert(~isempty(strfind(citation, sprintf('\ndate-released: %s\n', cited{2}))), ...
       'CITATION.cff does not give date %s', cited{2});
assert(~isempty(strfind(citation, 'license: MIT')));

% The README installs the package of this version.
readme = fileread(fullfile(root, 'README.md'));
installs = regexp(readme, 'pkg install build/bloch-toolbox-([^\s]*)\.tar\.gz', 'tokens');
assert(~isempty(installs), 'README.md gives no pkg install line');
for k = 1:numel(installs)
  assert(strcmp(installs{k}{1}, version), 'README.md installs bloch-toolbox-%s, not %s', ...
         installs{k}{1}, version);
end

licence = fileread(fullfile(root, 'LICENSE'));
assert(~isempty(strfind(licence, 'Copyright (c) 2026 The bloch-toolbox authors')));

stage = tempname();
mkdir(stage);
unwind_protect
  untar(getenv('TOOLBOX_PACKAGE'), stage);
  top = fullfile(stage, ['bloch-toolbox-' version]);
  description = fileread(fullfile(top, 'DESCRIPTION'));
  for field = {['Version: ' version], ['Date: ' date], 'License: MIT'}
    assert(~isempty(regexp(description, ['(^|\n)' field{1} '\n'], 'once')), ...
           'DESCRIPTION lacks "%s"', field{1});
  end
  assert(isempty(regexp(description, '(^|\n)Url:', 'once')), 'DESCRIPTION gives a Url');
  assert(strcmp(fileread(fullfile(top, 'COPYING')), licence), 'COPYING is not LICENSE');
  assert(exist(fullfile(top, 'doc', 'examples', 'slice_profile.m'), 'file') == 2, ...
         'the package does not ship the examples');
  assert(~isempty(regexp(description, '\nSystemRequirements: [^\n]*C\+\+17[^\n]*make\n', 'once')) && ...
         ~isempty(regexp(description, '\nBuildRequires: [^\n]*make\n', 'once')), ...
         'DESCRIPTION does not name the compiler and make it needs');
  assert(strcmp(fileread(fullfile(top, 'NEWS')), fileread(fullfile(root, 'NEWS.md'))), ...
         'the package NEWS is not NEWS.md');
  citation = fileread(fullfile(top, 'CITATION'));
  assert(~isempty(strfind(citation, sprintf('version %s\n  (%s)', version, date))), ...
         'the package CITATION does not give version %s of %s', version, date);
unwind_protect_cleanup
  confirm_recursive_rmdir(false, 'local');
  rmdir(stage, 's');
end_unwind_protect
