function run_guide_code(folder, out, names, verbose)
  % Runs the Octave code blocks of the guide's pages in `folder` (all pages,
  % or those named in the cell array `names`), as a reader would paste them:
  % page by page, each page's blocks in order in one workspace of its own,
  % in a scratch folder. A block of call forms (one that opens a function's
  % section, or lines `results = Name(arguments)` alone, without a
  % semicolon) is not run; a block that is a function (the page asks to save it
  % as NAME.m) is saved so, in the scratch folder, and called by later
  % blocks. Where an image `![...](NAME.png)` follows a block
  % before the next one, the figure the block drew is written to
  % out/NAME.png. With `verbose` true, prints what the blocks print. Fails,
  % naming page and block, when a block fails or draws no figure for its
  % image.
  warning('off', 'Octave:gnuplot-graphics');
  warning('off', 'print:nogs');
  graphics_toolkit('gnuplot');
  set(0, 'defaultfigurevisible', 'off');
  set(0, 'defaultfigureposition', [100 100 720 480]);
  if ~exist(out, 'dir')
    mkdir(out);
  end
  if nargin < 4
    verbose = false;
  end
  if nargin < 3 || isempty(names)
    pages = dir(fullfile(folder, '*.md'));
    names = cellfun(@(f) f(1:end-3), {pages.name}, 'UniformOutput', false);
  end
  here = pwd();
  scratch = tempname();
  mkdir(scratch);
  failed = {};
  unwind_protect
    for k = 1:numel(names)
      blocks = page_blocks(fileread(fullfile(folder, [names{k} '.md'])));
      if isempty(blocks)
        continue;
      end
      printf('== %s: %d blocks\n', names{k}, numel(blocks));
      cd(scratch);
      try
        run_page(blocks, out, verbose);
      catch err
        failed{end+1} = sprintf('%s.md, %s', names{k}, err.message);
      end
      cd(here);
      close all;
    end
  unwind_protect_cleanup
    cd(here);
    confirm_recursive_rmdir(false, 'local');
    rmdir(scratch, 's');
  end_unwind_protect
  if ~isempty(failed)
    error('guide:code', 'guide code that failed:\n  %s', strjoin(failed, "\n  "));
  end
end

function blocks = page_blocks(text)
  % The runnable blocks of a page: code, its line, and the figure file it
  % makes ('' for none).
  [starts, ends, code] = regexp(text, '^```octave\n(.*?)^```\s*$', 'start', 'end', 'tokens', ...
                                'lineanchors');
  blocks = struct('code', {}, 'line', {}, 'figure', {});
  for k = 1:numel(starts)
    before = text(1:starts(k) - 1);
    headings = regexp(before, '^##+ (.*?)\s*$', 'tokens', 'lineanchors');
    opens = regexp(before, '^```', 'start', 'lineanchors');
    if ~isempty(headings)
      heading = headings{end}{1};
      at = regexp(before, ['^##+ ' regexptranslate('escape', heading) '\s*$'], 'start', ...
                  'lineanchors');
      first = ~any(opens > at(end));
      if first && any(exist(heading) == [2 3])
        continue;   % the call forms of a function's section
      end
    end
    if is_synopsis(code{k}{1})
      continue;   % call forms in a block of their own
    end
    if k < numel(starts)
      after = text(ends(k) + 1:starts(k + 1) - 1);
    else
      after = text(ends(k) + 1:end);
    end
    image = regexp(after, '!\[[^\]]*\]\(([\w\-]+\.png)\)', 'tokens', 'once');
    if isempty(image)
      image = {''};
    end
    blocks(end+1) = struct('code', code{k}{1}, 'line', numel(strfind(before, "\n")) + 1, ...
                           'figure', image{1});
  end
end

function yes = is_synopsis(code)
  % Every line a call of a toolbox function, result = Name(...), not ended
  % by a semicolon: how the guide gives call forms.
  lines = regexp(strtrim(code), '\n', 'split');
  names = regexp(lines, '^\s*(?:\[[^\]]*\]\s*=\s*|\w+\s*=\s*)?([A-Z]\w*)\([^;%]*\)\s*$', ...
                 'tokens', 'once');
  yes = all(~cellfun(@isempty, names)) && ...
        all(cellfun(@(n) any(exist(n{1}) == [2 3]), names));
end

function run_page(blocks__, out__, verbose__)
  % One workspace for the page's blocks; names of ours end in two
  % underscores, which the guide's code does not use.
  for k__ = 1:numel(blocks__)
    name__ = regexp(blocks__(k__).code, '^function\s+(?:\[[^\]]*\]\s*=\s*|\w+\s*=\s*)?(\w+)', ...
                    'tokens', 'once');
    if ~isempty(name__)
      fid__ = fopen([name__{1} '.m'], 'w');
      fputs(fid__, blocks__(k__).code);
      fclose(fid__);
      rehash();
      continue;
    end
    try
      text__ = evalc(blocks__(k__).code);
    catch err__
      error('guide:code', 'block at line %d: %s', blocks__(k__).line, err__.message);
    end
    if verbose__
      printf('%s', text__);
    end
    if ~isempty(blocks__(k__).figure)
      if isempty(get(0, 'children'))
        error('guide:code', 'block at line %d drew no figure for %s', blocks__(k__).line, ...
              blocks__(k__).figure);
      end
      print(gcf(), '-dpngcairo', '-r90', fullfile(out__, blocks__(k__).figure));
      close all;
    end
  end
end
