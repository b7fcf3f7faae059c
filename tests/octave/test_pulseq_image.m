% The image example end to end: both images (EPI and gradient echo, from
% adc.k) correlate with the phantom better than with any flip, rotation or
% transposition of it, and the bright square's centroid lands within a
% pixel of its place, (45, 25) mm: the images are the right way round and
% in the right place.

setenv('TOOLBOX_FIGURE_DIR', tempname());
mkdir(getenv('TOOLBOX_FIGURE_DIR'));
warning('off', 'Octave:gnuplot-graphics');
graphics_toolkit('gnuplot');
here = pwd();
cd(getenv('TOOLBOX_EXAMPLES_DIR'));
unwind_protect
  evalc('pulseq_image');
unwind_protect_cleanup
  cd(here);
  confirm_recursive_rmdir(false, 'local');
  rmdir(getenv('TOOLBOX_FIGURE_DIR'), 's');
end_unwind_protect

correlation = @(a, b) sum((a(:) - mean(a(:))) .* (b(:) - mean(b(:)))) / ...
                      sqrt(sum((a(:) - mean(a(:))) .^ 2) * sum((b(:) - mean(b(:))) .^ 2));
others = {@fliplr, @flipud, @(p) rot90(p, 1), @(p) rot90(p, 2), @(p) rot90(p, 3), ...
          @(p) p.', @(p) rot90(p, 2).'};
pixel = fov / n;
assert(isequal(squareCentre, [0.045 0.025]));
names = {'EPI', 'GRE'};
for s = 1:2
  image = images{s};
  own = correlation(image, phantomImage);
  assert(own > 0.9, '%s: correlation %.3f with the phantom', names{s}, own);
  for t = 1:numel(others)
    other = correlation(image, others{t}(phantomImage));
    assert(own > other + 0.05, '%s: correlation %.3f, with transform %d of the phantom %.3f', ...
           names{s}, own, t, other);
  end
  % The centroid as the example measures it, over 60 mm around the place.
  near = @(c) abs(pixels - c) < 0.03;
  [px, py] = meshgrid(pixels(near(0.045)), pixels(near(0.025)));
  part = image(near(0.025), near(0.045));
  centroid = [sum(px(:) .* part(:)), sum(py(:) .* part(:))] / sum(part(:));
  assert(all(abs(centroid - [0.045 0.025]) < pixel), '%s: the square at (%g, %g) mm', ...
         names{s}, 1e3 * centroid);
end
