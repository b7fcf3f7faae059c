// Typesets the formulas of a page with KaTeX: each element of class "math"
// holds its TeX; "display" ones stand on a line of their own.
document.addEventListener('DOMContentLoaded', function () {
  var formulas = document.querySelectorAll('.math');
  for (var k = 0; k < formulas.length; k++) {
    var element = formulas[k];
    katex.render(element.textContent, element, {
      displayMode: element.classList.contains('display'),
      throwOnError: false
    });
  }
});
