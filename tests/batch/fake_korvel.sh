#!/bin/sh
# A stand-in for korvel in the batch tests (korvel-batch runs it through
# KORVEL_BATCH_KORVEL): in a run directory holding a file "hang" the run
# writes its process id to "hang.pid" and never ends; KORVEL_FAKE_DELAY
# seconds pass before every other run; with KORVEL_FAKE_ARGS set, its
# arguments are written to korvel.args, one a line; otherwise it is the real
# program, KORVEL_REAL, with the same arguments.
[ -e hang ] && { echo $$ > hang.pid.tmp && mv hang.pid.tmp hang.pid; exec sleep 600; }
[ -n "$KORVEL_FAKE_DELAY" ] && sleep "$KORVEL_FAKE_DELAY"
[ -n "$KORVEL_FAKE_ARGS" ] && printf '%s\n' "$@" > korvel.args
exec "$KORVEL_REAL" "$@"
