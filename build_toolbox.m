function build_toolbox(folder)
%build_toolbox  Build the Bloch simulation toolbox's extensions with the host's own mex, without CMake.
%
%   build_toolbox(folder)
%   build_toolbox
%
%   Compiles every extension of the toolbox with the mex command of the
%   host it runs in, MATLAB or Octave, and writes them into folder with
%   their help files, Contents.m and the functions written in the host's
%   language (the pulse builders): addpath(folder) then makes the toolbox
%   available. The lists of extensions, sources and lane kernels are read
%   from CMakeLists.txt, cmake/Simd.cmake and src/core/simd/isa_list.h (the
%   instruction sets) beside this file, the lists the CMake build uses, so
%   both builds compile the same thing.
%
%   In MATLAB it takes the C++ compiler that "mex -setup C++" selected:
%   GCC or Clang (Linux, macOS, MinGW) or MSVC (Windows), C++17 in every
%   case. In Octave it uses Octave's own mex (mkoctfile). On x86-64 with
%   GCC or Clang the SIMD lane kernels (SSE2, AVX2, AVX-512) are compiled,
%   once per instruction set with that set's flags, and the widest the CPU
%   has is chosen at run time; with MSVC, or on another architecture, they
%   are left out and every function runs the scalar loop (the same results
%   to rounding, more slowly). Floating-point contraction into fused
%   multiply-adds stays off and there is no fast-math, so that this build
%   rounds as the CMake build does. Random123's headers (the diffusing
%   spins' generator; Debian's librandom123-dev) must be on the compiler's
%   include path. WriteIsmrmrd, which needs the ISMRMRD
%   library, is left out here (the CMake build makes it where it finds
%   libismrmrd).
%
%   Input
%     folder  where the extensions go, a char row; made if it does not
%             exist (default: build/toolbox beside this file)
%
%   Example
%     build_toolbox(fullfile(tempdir, 'bloch'));
%     addpath(fullfile(tempdir, 'bloch'));
%     help Contents
%
%   Errors carry identifiers build_toolbox:<reason>: notChar (folder not
%   a char row), noCompiler (MATLAB has no C++ compiler selected: run
%   mex -setup C++), badList (CMakeLists.txt, cmake/Simd.cmake or
%   src/core/simd/isa_list.h do not hold the lists), compile (a file
%   failed to compile or link; the message gives the compiler's).
  root = fileparts(mfilename('fullpath'));
  if nargin < 1
    folder = fullfile(root, 'build', 'toolbox');
  end
  if ~ischar(folder) || size(folder, 1) ~= 1
    error('build_toolbox:notChar', 'build_toolbox: argument 1 (folder) must be a char row');
  end
  src = fullfile(root, 'src');
  lists = read_lists(root);
  host = host_settings(src);

  if ~exist(folder, 'dir')
    mkdir(folder);
  end
  scratch = tempname();
  mkdir(scratch);
  try
    shared = {};
    sources = [lists.kernels, lists.host];
    for k = 1:numel(sources)
      shared{end+1} = compile(host, scratch, fullfile(src, sources{k}), {});
    end
    if host.lanes
      for k = 1:numel(lists.sets)
        entry = lists.sets{k};
        for j = 1:numel(lists.lanes)
          shared{end+1} = compile(host, scratch, fullfile(src, lists.lanes{j}), ...
                                  [entry(2:end), {['-DBLOCH_LANE_SET=' entry{1}]}], entry{1});
        end
      end
    end
    for k = 1:numel(lists.extensions)
      name = lists.extensions{k}{1};
      gateway = fullfile(src, lists.extensions{k}{2});
      fprintf('build_toolbox: %s\n', name);
      link(host, folder, name, [{compile(host, scratch, gateway, {})}, shared]);
      copyfile(fullfile(fileparts(gateway), [name '.m']), fullfile(folder, [name '.m']));
    end
  catch err
    remove_scratch(scratch);
    rethrow(err);
  end
  remove_scratch(scratch);

  for k = 1:numel(lists.functions)
    copyfile(fullfile(src, lists.functions{k}), folder);
  end
  if ~isempty(lists.private) && ~exist(fullfile(folder, 'private'), 'dir')
    mkdir(fullfile(folder, 'private'));
  end
  for k = 1:numel(lists.private)
    copyfile(fullfile(src, lists.private{k}), fullfile(folder, 'private'));
  end
  write_contents(fullfile(src, 'Contents.m.in'), fullfile(folder, 'Contents.m'), lists.values);
  fprintf('build_toolbox: %d extensions in %s (%s)\n', numel(lists.extensions), folder, host.name);
end

function host = host_settings(src)
  % The compiler's flags for every file (C++17, no contraction, the host's
  % defines), how objects are named, and whether the lane kernels build.
  isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  include = ['-I' src];
  if isOctave
    host.name = ['Octave ' version()];
    host.msvc = false;
    x86 = strncmp(computer(), 'x86_64', 6);
    % Octave's error call puts "Function: " before the message itself.
    host.compile = {'-std=c++17', '-ffp-contract=off', '-DHOST_PREFIXES_ERRORS', '-DHOST_OCTAVE', include};
    host.link = {'-Wl,-Bsymbolic', '-pthread'};
    host.object = '.o';
    host.extension = '.mex';
  else
    cc = mex.getCompilerConfigurations('C++', 'Selected');
    if isempty(cc)
      error('build_toolbox:noCompiler', 'build_toolbox: MATLAB has no C++ compiler selected; run mex -setup C++');
    end
    host.name = ['MATLAB ' version() ', ' cc.Name];
    host.msvc = ~isempty(strfind(lower(cc.Manufacturer), 'microsoft')) || ...
                (ispc && isempty(strfind(lower(cc.ShortName), 'mingw')));
    x86 = any(strcmp(computer('arch'), {'glnxa64', 'win64', 'maci64'}));
    % The separate real and imaginary interface (R2017b), as the gateways
    % read complex values; MATLAB's interrupt state is in libut.
    api = {'-R2017b', '-DHOST_MATLAB', include};
    if host.msvc
      host.compile = [api, {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'}];
      host.link = [api, {'-lut'}];
      host.object = '.obj';
    else
      host.compile = [api, {'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off'}];
      host.link = [api, {'LDFLAGS=$LDFLAGS -pthread', '-lut'}];
      host.object = '.o';
    end
    host.extension = ['.' mexext()];
  end
  % The lane kernels need GCC's or Clang's per-file instruction-set flags
  % and __builtin_cpu_supports to choose among them at run time.
  host.lanes = x86 && ~host.msvc;
  if host.lanes
    host.compile{end+1} = '-DBLOCH_LANE_KERNELS';
  end
  host.isOctave = isOctave;
end

function object = compile(host, scratch, source, flags, set)
  % One source into an object in scratch; `flags` (a lane kernel's
  % instruction set) only for this file. A unit compiled once per
  % instruction set goes into the set's own folder of scratch.
  [~, base] = fileparts(source);
  if nargin > 4
    scratch = fullfile(scratch, set);
    if ~exist(scratch, 'dir')
      mkdir(scratch);
    end
  end
  object = fullfile(scratch, [base host.object]);
  args = host.compile;
  if ~isempty(flags)
    if host.isOctave
      args = [args, flags];
    else
      % MATLAB's mex takes compiler flags only through its variables.
      for k = 1:numel(args)
        if strncmp(args{k}, 'CXXFLAGS=', 9)
          args{k} = [args{k} sprintf(' %s', flags{:})];
        end
      end
    end
  end
  if host.isOctave
    args = [args, {'-c', source, '-o', object}];
  else
    args = [args, {'-c', '-outdir', scratch, source}];
  end
  run_mex(source, args);
end

function link(host, folder, name, objects)
  if host.isOctave
    args = [{'-o', fullfile(folder, [name host.extension])}, objects, host.link];
  else
    args = [host.link, {'-outdir', folder, '-output', name}, objects];
  end
  run_mex(name, args);
end

function run_mex(what, args)
  try
    mex(args{:});
  catch err
    error('build_toolbox:compile', 'build_toolbox: %s failed: %s', what, err.message);
  end
end

function remove_scratch(scratch)
  % The instruction sets' folders first, then the objects beside them.
  for entry = dir(scratch)'
    if entry.isdir && ~any(strcmp(entry.name, {'.', '..'}))
      delete(fullfile(scratch, entry.name, '*'));
      rmdir(fullfile(scratch, entry.name));
    end
  end
  delete(fullfile(scratch, '*'));
  rmdir(scratch);
end

function lists = read_lists(root)
  % The build's lists, as CMakeLists.txt, cmake/Simd.cmake and
  % src/core/simd/isa_list.h hold them: extensions (name, gateway), kernel
  % and host sources, the lane kernels' units and instruction sets (name,
  % flags...), the functions in the host's language, and the values that
  % Contents.m.in takes (@NAME@).
  top = strip_comments(read_text(fullfile(root, 'CMakeLists.txt')));
  simd = strip_comments(read_text(fullfile(root, 'cmake', 'Simd.cmake')));
  sequence = cmake_list(top, 'SEQUENCE_SOURCES');
  kernels = cmake_list(top, 'KERNEL_SOURCES');
  at = find(strcmp(kernels, '${SEQUENCE_SOURCES}'));
  lists.kernels = [kernels(1:at - 1), sequence, kernels(at + 1:end)];
  lists.host = cmake_list(top, 'HOST_SOURCES');
  lists.extensions = cmake_entries(top, 'TOOLBOX_EXTENSIONS');
  lists.lanes = cmake_list(simd, 'TOOLBOX_LANE_SOURCES');
  sets = regexp(read_text(fullfile(root, 'src', 'core', 'simd', 'isa_list.h')), ...
                '\n *X\([A-Za-z0-9]+, *([a-z0-9_]+), *[0-9]+, *"([^"]*)"', 'tokens');
  lists.sets = cellfun(@(e) [e(1), regexp(strtrim(e{2}), '\s+', 'split')], sets, 'UniformOutput', false);
  functions = cmake_entries(top, 'TOOLBOX_FUNCTIONS');
  lists.functions = cellfun(@(e) e{2}, functions, 'UniformOutput', false);
  lists.private = cmake_list(top, 'TOOLBOX_PRIVATE_FUNCTIONS');
  if isempty(lists.kernels) || isempty(lists.host) || isempty(lists.extensions) || ...
     isempty(lists.lanes) || isempty(lists.sets) || any(cellfun(@numel, lists.extensions) ~= 2)
    error('build_toolbox:badList', 'build_toolbox: %s does not hold the lists of sources', ...
          fullfile(root, 'CMakeLists.txt'));
  end
  release = regexp(top, 'project\(\s*\w+\s+VERSION\s+([0-9.]+)', 'tokens', 'once');
  lists.values = {'PROJECT_VERSION', release{1}};
  for pair = regexp(top, 'set\((\w+)\s+([^\s)"]+)\)', 'tokens')
    lists.values(end+1, :) = pair{1};
  end
  % Contents.m gives the release date as MATLAB's ver reads it, 30-Dec-2026
  % ("(unreleased)" between releases).
  date = lists.values{strcmp(lists.values(:, 1), 'TOOLBOX_RELEASE_DATE'), 2};
  day = ['(' date ')'];
  if ~isempty(regexp(date, '^\d{4}-\d{2}-\d{2}$', 'once'))
    day = datestr(datenum(date, 'yyyy-mm-dd'), 'dd-mmm-yyyy');
  end
  lists.values(end+1, :) = {'TOOLBOX_CONTENTS_DATE', day};
end

function text = read_text(file)
  if ~exist(file, 'file')
    error('build_toolbox:badList', 'build_toolbox: %s is missing', file);
  end
  text = strrep(fileread(file), char(13), '');
end

function text = strip_comments(text)
  text = regexprep(text, '#[^\n]*', '');
end

function items = cmake_list(text, name)
  % The items of set(NAME ...), split at white space.
  body = regexp(text, ['set\(' name '\s([^)]*)\)'], 'tokens', 'once');
  items = {};
  if ~isempty(body)
    items = regexp(strtrim(body{1}), '\s+', 'split');
  end
end

function entries = cmake_entries(text, name)
  % The quoted entries of set(NAME "a b" "c d"), each split into words.
  body = regexp(text, ['set\(' name '\s([^)]*)\)'], 'tokens', 'once');
  entries = {};
  if ~isempty(body)
    quoted = regexp(body{1}, '"([^"]*)"', 'tokens');
    entries = cellfun(@(q) regexp(strtrim(q{1}), '\s+', 'split'), quoted, 'UniformOutput', false);
  end
end

function write_contents(template, file, values)
  % Contents.m from its template, every @NAME@ replaced as CMake's
  % configure_file does: a name without a value by nothing (the index of
  % WriteIsmrmrd, which only CMake builds, where it finds libismrmrd).
  text = fileread(template);
  for k = 1:size(values, 1)
    text = strrep(text, ['@' values{k, 1} '@'], values{k, 2});
  end
  text = regexprep(text, '@[A-Z_]+@', '');
  out = fopen(file, 'w');
  fwrite(out, text);
  fclose(out);
end
