% The code blocks of the guide's pages run as they stand, page by page, and
% every figure a page shows is drawn by the code before it.

guide = fullfile(getenv('TOOLBOX_SOURCE_DIR'), 'docs', 'guide');
out = tempname();
unwind_protect
  run_guide_code(guide, out, {}, true);
  pages = dir(fullfile(guide, '*.md'));
  for k = 1:numel(pages)
    images = regexp(fileread(fullfile(guide, pages(k).name)), '!\[[^\]]*\]\(([^)]+)\)', 'tokens');
    for j = 1:numel(images)
      file = fullfile(out, images{j}{1});
      info = dir(file);
      if isempty(info) || info.bytes == 0
        error('test:guide', '%s shows %s, which its code does not draw', pages(k).name, ...
              images{j}{1});
      end
    end
  end
unwind_protect_cleanup
  if exist(out, 'dir')
    confirm_recursive_rmdir(false, 'local');
    rmdir(out, 's');
  end
end_unwind_protect
