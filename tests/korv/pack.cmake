# korv pack: a zip and a folder of the sample project, what it says and
# the manifest it writes; refusals that write nothing; and the bundle
# unpacked elsewhere, the originals moved away, reported by korv deps with
# the manifest's checksums (pack_round_trip.py).

set(korv_checksum_lib $<TARGET_FILE:repository_checksum_fixture>)
korv_case(pack.zip ARGS pack master.dwg -o bundle.zip --checksum-lib ${korv_checksum_lib} COPY ${korv_examples}
          EXIT 0 STDOUT pack.txt STDERR empty.txt FILES bundle.zip)
korv_case(pack.folder-json ARGS pack --json master.dwg -o bundle --checksum-lib ${korv_checksum_lib}
          COPY ${korv_examples} EXIT 0 STDOUT pack-manifest.json STDERR empty.txt FILES bundle/korv-pack.json)
# Two drawings that share attached drawings: each file packed once.
korv_case(pack.two-drawings ARGS pack master.dwg sheets/a102-upper-floor.dwg -o bundle.zip COPY ${korv_examples}
          EXIT 0 STDOUT pack-two-drawings.txt STDERR empty.txt)
# A circular reference: each drawing packed once, the walk ends.
korv_case(pack.cycle ARGS pack a.dwg -o bundle COPY ${korv_fixtures}/cycle EXIT 0 STDOUT pack-cycle.txt
          STDERR pack-cycle-messages.txt)

# Nothing written: a bundle that exists, missing files with --fail-on
# missing, a drawing that cannot be opened, a bundle that would take the
# place of the files it packs.
korv_case(pack.exists ARGS pack master.dwg -o sheets COPY ${korv_examples} EXIT 1 STDERR pack-exists.txt
          EMPTY_STDOUT UNCHANGED)
korv_case(pack.fail-on-missing ARGS pack --fail-on missing master.dwg -o bundle.zip COPY ${korv_examples} EXIT 1
          STDERR pack-fail-on-missing.txt EMPTY_STDOUT UNCHANGED)
korv_case(pack.drawing-missing ARGS pack master.dwg nothere.dwg -o bundle.zip COPY ${korv_examples} EXIT 1
          STDERR pack-drawing-missing.txt EMPTY_STDOUT UNCHANGED)
korv_case(pack.over-the-project ARGS pack master.dwg -o . --force COPY ${korv_examples} EXIT 2
          STDERR pack-over-the-project.txt EMPTY_STDOUT UNCHANGED)
korv_case(usage.pack-no-output ARGS pack master.dwg COPY ${korv_examples} EXIT 2 STDERR usage-pack-no-output.txt
          EMPTY_STDOUT UNCHANGED)
korv_case(help.pack ARGS help pack EXIT 0 STDOUT_MATCH "Usage: korv pack")

add_test(NAME korv.pack-round-trip
         COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/pack_round_trip.py $<TARGET_FILE:korv> ${korv_examples}
                 ${korv_checksum_lib} ${korv_work}/pack-round-trip)
