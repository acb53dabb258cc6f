# Event scripts: each runs one sequence of host commands through the module
# and compares the events it raises with expected/events/. The scripts are
# also the examples of docs/events.md.
set(korv_events ${korv_fixtures}/events)
foreach(script attach-then-undo detach-several-instances repath-relative save-under-new-name cancelled-command
               refedit-begin-end)
  korv_case(events.${script} ARGS run ${script}.scr COPY ${korv_examples} ${korv_events} EXIT 0
            STDOUT events/${script}.txt)
endforeach()
korv_case(events.autosave-is-not-a-save ARGS run autosave-is-not-a-save.scr COPY ${korv_examples} ${korv_events}
          ENV TMPDIR=<work> EXIT 0 STDOUT events/autosave-is-not-a-save.txt FILES master_1.sv$ copy.dwg)
# The last line fails: exit 1, and the events up to it.
foreach(script bind failed-save)
  korv_case(events.${script} ARGS run ${script}.scr COPY ${korv_examples} ${korv_events} EXIT 1
            STDOUT events/${script}.txt)
endforeach()
