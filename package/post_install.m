function post_install(desc)
  % The extensions are installed into the package folder, beside their help
  % files (the host takes an extension's help from the .m next to it), so
  % the folder for architecture-dependent files stays empty and pkg does not
  % make it; "pkg test" searches it all the same and stops when it is
  % missing.
  if ~exist(desc.archprefix, 'dir')
    mkdir(desc.archprefix);
  end
  % How long the compiling took, which pre_install announced.
  started = str2double(getenv('BLOCH_TOOLBOX_INSTALL_START'));
  if isfinite(started)
    printf('%s %s: compiled and installed in %.0f s\n', desc.name, desc.version, ...
           (now() - started) * 86400);
    setenv('BLOCH_TOOLBOX_INSTALL_START', '');
  end
end
