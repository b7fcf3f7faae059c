% Every script in examples/ runs through without a display and writes its
% figures as PNG files, as "make examples" runs them.
run_examples(getenv('TOOLBOX_EXAMPLES_DIR'), getenv('TOOLBOX_EXAMPLES_OUT'));
