#!/bin/bash
# The several-machine path of examples/parallel_chunks.m, against a server of
# Octave's parallel package on 127.0.0.1: chunks sent out by netcellfun,
# joined, and checked by the example against one call.
#
# The server runs without authentication (this parallel package has no TLS),
# so it is started inside a network namespace of its own with nothing but a
# loopback interface: no other host or process outside can reach its ports.
# It runs as an unprivileged user, as the server insists, on a copy of the
# extensions that user can read, and in a process namespace of its own, so
# that the server and every worker it forks end with the test. The server
# writes its process id and error log under fixed names in /tmp, where a
# second run at the same time (another checkout's) would find them and
# refuse to start: so it gets a /tmp of its own too, in a mount namespace, and
# the test's folder lies outside /tmp. Making the namespaces needs root;
# elsewhere the test is skipped.
#   machines_test.sh <octave-cli> <folder of the extensions> <examples folder>
set -u
OCTAVE=$1
MEX=$2
EXAMPLES=$3
SKIP=77

if [ "$(id -u)" -ne 0 ] || ! unshare --net --pid --mount --fork true 2>/dev/null; then
    echo "skipped: private network and process namespaces need root"
    exit $SKIP
fi
if ! "$OCTAVE" --no-gui --norc --no-history -q --eval "pkg load parallel" 2>/dev/null; then
    echo "skipped: Octave's parallel package is not installed"
    exit $SKIP
fi
SERVER=/usr/libexec/octave-pserver
[ -x "$SERVER" ] || SERVER=$(find /usr -name octave-pserver -type f -perm -u+x 2>/dev/null | head -1)
if [ -z "$SERVER" ]; then
    echo "skipped: no octave-pserver"
    exit $SKIP
fi

WORK=$(mktemp -d -p /var/tmp)
chmod 755 "$WORK"
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/mex" "$WORK/examples" "$WORK/home" "$WORK/figures"
# Copies, because the checkout may itself lie below the /tmp that the
# server's own /tmp hides.
cp -r "$MEX"/. "$WORK/mex/"
cp -r "$EXAMPLES"/. "$WORK/examples/"
chmod -R a+rX "$WORK/mex" "$WORK/examples"
chown nobody "$WORK/home"

cd "$WORK" || exit 1
unshare --net --pid --mount --fork bash -s "$OCTAVE" "$SERVER" "$WORK" <<'INSIDE'
OCTAVE=$1; SERVER=$2; WORK=$3
ip link set lo up || exit 1
# Gone with the namespace, and everything written in it.
mount -t tmpfs -o mode=1777 tmpfs /tmp || exit 1
HOME=$WORK/home setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$SERVER" --octave-binary="$OCTAVE" --no-auth >"$WORK/server.log" 2>&1 &
# The server listens once its command port answers; on a busy machine its
# Octave can take many seconds to start.
up=0
for _ in $(seq 600); do
    (exec 3<>/dev/tcp/127.0.0.1/12502) 2>/dev/null && { up=1; break; }
    sleep 0.1
done
if [ $up -eq 0 ]; then
    echo "the server did not listen within 60 s"; cat "$WORK/server.log"; exit 1
fi
TOOLBOX_FIGURE_DIR=$WORK/figures "$OCTAVE" --no-gui --norc --no-window-system --no-history -q --eval "
  addpath('$WORK/mex');
  warning('off', 'Octave:gnuplot-graphics'); warning('off', 'print:nogs'); graphics_toolkit('gnuplot');
  machines = {'127.0.0.1'};
  connectOptions = struct('use_tls', false);
  run('$WORK/examples/parallel_chunks.m');
  assert(~isempty(remote) && isequal(remote, whole), 'the chunks from the server differ from one call');
  % Signals of the chunks add up to the signal of one call, to rounding.
  sockets = pconnect(machines, connectOptions);
  reval(sprintf('addpath(''%s'');', fileparts(which('RecordEnsemble'))), sockets(2:end));
  [parts, signals] = netcellfun(sockets, @RecordEnsemble, chunks, repmat({pulse}, 1, K), ...
                                'UniformOutput', false, 'VerboseLevel', 0);
  sclose(sockets);
  [one, signal] = RecordEnsemble(spinTable, pulse);
  assert(isequal([parts{:}], one), 'the recorded chunks differ from one call');
  total = sum(sqrt(sum(spinTable(4:6, :) .^ 2, 1)));
  assert(max(abs(sum(cat(1, signals{:}), 1) - signal)) <= 1e-12 * total, 'the chunk signals do not add up');
  fprintf('machines: %d chunks through 127.0.0.1 agree with one call\n', K);
"
INSIDE
