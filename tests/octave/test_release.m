% The release's version and date, kept in CMakeLists.txt, stand the same in
% Contents.m, the package's DESCRIPTION, NEWS.md and CITATION.cff; the
% package's COPYING is the licence at the root.
version = getenv('TOOLBOX_VERSION');
date = getenv('TOOLBOX_RELEASE_DATE');
root = getenv('TOOLBOX_SOURCE_DIR');
assert(~isempty(regexp(version, '^\d+\.\d+\.\d+$', 'once')), 'version "%s"', version);
assert(~isempty(regexp(date, '^\d{4}-\d{2}-\d{2}$', 'once')), 'release date "%s"', date);

contents = fileread(fullfile(getenv('TOOLBOX_MEX_DIR'), 'Contents.m'));
months = {'Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'};
day = sprintf('%s-%s-%s', date(9:10), months{str2double(date(6:7))}, date(1:4));
assert(~isempty(regexp(contents, ['% Version ' strrep(version, '.', '\.') ' ' day '\n'], 'once')), ...
       'Contents.m does not give version %s of %s', version, day);

% (Changes since the release stand above it, under "Unreleased".)
news = regexp(fileread(fullfile(root, 'NEWS.md')), '\n## ([^\n]*)', 'tokens');
news = [news{:}];
news = news(~strcmp(news, 'Unreleased'));
assert(strcmp(news{1}, sprintf('%s (%s)', version, date)), ...
       'the newest release in NEWS.md is "%s", not "%s (%s)"', news{1}, version, date);

citation = fileread(fullfile(root, 'CITATION.cff'));
assert(~isempty(regexp(citation, ['\nversion: ' strrep(version, '.', '\.') '\n'], 'once')), ...
       'CITATION.cff does not give version %s', version);
assert(~isempty(regexp(citation, ['\ndate-released: ' date '\n'], 'once')), ...
       'CITATION.cff does not give date %s', date);
assert(~isempty(strfind(citation, 'license: MIT')));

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
