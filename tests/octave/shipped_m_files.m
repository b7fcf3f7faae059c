function files = shipped_m_files(folder)
  % Every .m file under folder, its subfolders included.
  files = {};
  entries = dir(folder);
  for k = 1:numel(entries)
    name = entries(k).name;
    path = fullfile(folder, name);
    if entries(k).isdir && name(1) ~= '.'
      files = [files, shipped_m_files(path)];
    elseif numel(name) > 2 && strcmp(name(end-1:end), '.m')
      files{end+1} = path;
    end
  end
end
