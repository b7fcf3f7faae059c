#!/bin/bash
# Ctrl-C in the middle of a long call, the way a user presses it: a real SIGINT
# to an octave-cli process that reads its commands from a pipe, as a terminal
# session would. Each call would run for seconds to minutes; it must end
# within a second of the signal, assign nothing, and leave the session working.
#   sigint_test.sh <octave-cli> <folder of the extensions> <folder of the test helpers>
set -u
OCTAVE=$1
MEX=$2
HELPERS=$3
WORK=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; kill "$PID" 2>/dev/null; rm -rf "$WORK"' EXIT
mkfifo "$WORK/in"
"$OCTAVE" --no-gui --norc --no-window-system --no-history -q <"$WORK/in" >"$WORK/out" 2>&1 &
PID=$!
exec 3>"$WORK/in"

say() { printf '%s\n' "$1" >&3; }
now() { date +%s.%N; }
# Waits until the session has printed line $1, for at most $2 seconds.
await() {
    local deadline
    deadline=$(echo "$(now) + $2" | bc)
    until grep -qx -- "$1" "$WORK/out"; do
        if (( $(echo "$(now) > $deadline" | bc) )); then return 1; fi
        sleep 0.02
    done
}
fail() {
    echo "FAIL: $1"
    echo "--- session output:"
    cat "$WORK/out"
    exit 1
}

# Two sequence files: a large valid one (ten million blocks, 219 MB), whose
# reading and parsing take seconds, and one of 306 bytes whose RF and
# gradients play onto 5e7 steps of 1 ps.
SEQ_HEAD='[VERSION]\nmajor 1\nminor 4\nrevision 1\n\n[DEFINITIONS]\nAdcRasterTime 1e-07\nBlockDurationRaster 1e-05\nGradientRasterTime 1e-05\n'
{
    printf "${SEQ_HEAD}RadiofrequencyRasterTime 1e-06\n\n[BLOCKS]\n"
    awk 'BEGIN { for (i = 1; i <= 10000000; i++) printf "%d 1 0 0 0 1 0 0\n", i }'
    printf '\n[TRAP]\n1 1000 2 6 2 0\n'
} >"$WORK/large.seq"
printf "${SEQ_HEAD}RadiofrequencyRasterTime 1e-12\n\n[BLOCKS]\n1 5 1 1 1 1 0 0\n\n[RF]\n1 100 1 0 2 0 0 0\n\n[TRAP]\n1 1000 10 30 10 0\n\n[SHAPES]\nshape_id 1\nnum_samples 2\n1\n1\n\nshape_id 2\nnum_samples 2\n0\n50000000\n" >"$WORK/steps.seq"

say "addpath('$MEX'); addpath('$HELPERS');"
say "spins = repmat(make_spin('M', [1 0 0], 'T1', 1, 'T2', 0.5), 1, 100000);"
say "N = 100000; pulse = make_pulse(0.01, ones(1, N), zeros(1, N), ones(1, N));"
say "spin1 = make_spin(); pulse1 = make_pulse(1e-3, 250);"
say "target = {[0; 1]}; rf0 = ones(1, 64);"
say "table = repmat([0; 0; 0; 1; 0; 0; 0; 1; 0.5; 1; 1; 0; 1], 1, 1000000);"
say "rfLong = ones(1, 1e6); targetRow = repmat({[0 1]}, 1, 2000);"
say "disp('ready'); fflush(stdout);"
await ready 60 || fail "the session did not start"

# Each call takes well over a minute uninterrupted; each read, 3 to 5 s; the
# pulse builders, of tens of millions of steps (1.4 GB a pulse), and the
# tables, phantoms and coils of millions of spins, 1 to 4 s, the shortest in
# turns; SlrPulse's equiripple design of 3e4 steps, minutes.
calls=(
    "x = SimEnsemble(spins, pulse);"
    "x = SimEnsembleComplex(spins, pulse);"
    "[x, s] = RecordEnsemble(spins, pulse);"
    "[x, s] = RecordPrecession(spins, pulse);"
    "x = OptimizeRf(rf0, 1e-3, 0, 1, target, 1e15, 1e-3, 0, 1e3, 0);"
    "x = SimEnsemble(table, pulse, 'Threads', 0);"
    "[x, s] = RecordEnsemble(table, pulse, 'Threads', 0, 'Progress', true);"
    "[x, s] = RfCostGradient(rfLong, 1e-3, 1:2000, 1, targetRow, 0);"
    "[x, s] = ReadPulseq('$WORK/large.seq', 'Step', 1e-5);"
    "[x, s] = ReadPulseq('$WORK/steps.seq', 'MaxMemory', 1e10);"
    "x = SincPulse(90, 1e-3, 6e7, 6);"
    "x = GaussPulse(90, 1e-3, 6e7, 6);"
    "p = []; for j = 1:8, p = HardPulse(90, 1e-3, 3e7); end, x = p;"
    "p = []; for j = 1:20, p = DelayPulse(1e-3, 3e7); end, x = p;"
    "p = []; q = HardPulse(90, 1e-3, 1e7); for j = 1:8, p = JoinPulses(q, q, q); end, x = p;"
    "x = SlrPulse(90, 1e-3, 3e4, 4);"
    "x = AdiabaticPulse(10e-3, 1.5e7, 4000, 500);"
    "p = []; q = HardPulse(90, 1e-3, 1e7); for j = 1:8, p = MultibandPulse(q, [-1e3 0 1e3]); end, x = p;"
    "p = []; r = zeros(1e7, 3); for j = 1:10, p = SpinTable('r', r, 'M', r); end, x = p;"
    "x = Phantom('shepp-logan', 4096);"
    "r = 0.1 * ones(3e6, 3); x = CoilSensitivities(r, 8);"
)
for k in "${!calls[@]}"; do
    call=${calls[$k]}
    say "clear x s; kb0 = resident_kb('/proc/self/status'); disp('calling $k'); fflush(stdout); $call disp('returned $k'); fflush(stdout);"
    await "calling $k" 30 || fail "call $k did not start: $call"
    sleep 0.5
    kill -INT "$PID"
    sent=$(now)
    say "disp(['assigned $k ' num2str(exist('x') + exist('s'))]); fflush(stdout);"
    await "assigned $k 0" 5 || fail "after SIGINT, $call did not stop, or assigned a result"
    took=$(echo "$(now) - $sent" | bc)
    grep -qx "returned $k" "$WORK/out" && fail "$call ran to its end"
    (( $(echo "$took < 1.0" | bc) )) || fail "$call took ${took} s to stop after SIGINT"
    echo "$call: stopped ${took} s after SIGINT"
    # What a read made (the file's text, its lines, rows of gigabytes) is
    # given back as it stops.
    if [[ $call == *ReadPulseq* ]]; then
        say "disp(sprintf('kept %d MB', round((resident_kb('/proc/self/status') - kb0) / 1024))); fflush(stdout);"
        await "kept -\?[0-9]* MB" 10 || fail "no memory figure after $call"
        kept=$(grep -o "^kept -\?[0-9]* MB" "$WORK/out" | tail -1 | tr -dc '0-9-')
        (( kept < 100 )) || fail "$call kept $kept MB after SIGINT"
        echo "$call: kept $kept MB"
    fi
    # The session carries on, and the next call gives its result.
    say "y = SimEnsemble(spin1, pulse1); disp(sprintf('next %d', abs(y.M(3)) < 1e-12)); fflush(stdout);"
    await "next 1" 10 || fail "the call after the interrupted $call did not work"
done

say "exit(0)"
exec 3>&-
wait "$PID" || fail "the session did not exit cleanly"
echo "every call stopped on SIGINT and the session carried on"
