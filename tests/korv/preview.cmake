# korv preview: the PNG of a drawing's preview; a drawing without one, or a
# drawing that cannot be read, fails naming it.
korv_case(preview.png ARGS preview plan.dwg plan.png COPY ${korv_fixtures}/preview EXIT 0 EMPTY_STDOUT
          STDERR empty.txt FILES plan.png)
korv_case(preview.none ARGS preview master.dwg master.png COPY ${korv_examples} EXIT 1 EMPTY_STDOUT
          STDERR preview-none.txt UNCHANGED)
korv_case(preview.not-a-drawing ARGS preview broken.dwg broken.png COPY ${korv_fixtures}/broken EXIT 1 EMPTY_STDOUT
          STDERR preview-not-a-drawing.txt UNCHANGED)
