#!/bin/bash
# x11-session.sh COMMAND [ARGUMENT...]
#
# Runs COMMAND inside a desktop session of its own and exits with its status: Xvfb on a display
# number the server picks itself (so sessions can run side by side), openbox as the window manager,
# a D-Bus session bus (dbus-run-session) on which the accessibility bus is started before COMMAND
# runs, and a sound server of its own (PulseAudio with one null sink, CLIPMOOR_TEST_SINK, whose
# monitor tests record with parec). Everything started here is stopped again on the way out.
#
# A call that only lists a GoogleTest program's tests needs no desktop and runs straight through.
# CLIPMOOR_X11_SCREEN sets the screen (default 1920x1080x24).
set -u

for argument in "$@"; do
    if [[ $argument == --gtest_list_tests ]]; then
        exec "$@"
    fi
done
if [[ $# -eq 0 ]]; then
    echo "usage: x11-session.sh COMMAND [ARGUMENT...]" >&2
    exit 2
fi

# Inside the D-Bus session: start the accessibility bus (the launcher is activated on demand), wait
# for the sound server's sink to keep pace (below), then hand over to the command.
if [[ ${1-} == --inside-bus ]]; then
    shift
    if ! dbus-send --session --print-reply --reply-timeout=5000 --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null 2>&1; then
        echo "x11-session: the accessibility bus did not start" >&2
    fi
    if [[ -n ${CLIPMOOR_TEST_SINK-} ]] && command -v parec >/dev/null; then
        for _ in $(seq 50); do
            latency=$(pactl list sinks | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec.*/\1/p' | head -n 1)
            [[ -n $latency && $latency -lt 100000 ]] && break
            sleep 0.1
        done
    fi
    exec "$@"
fi

for program in Xvfb openbox dbus-run-session dbus-send xprop; do
    if ! command -v "$program" >/dev/null; then
        echo "x11-session: $program is not installed (scripts/setup.sh installs it)" >&2
        exit 1
    fi
done

work=$(mktemp -d /tmp/clipmoor-x11.XXXXXX)
xvfb=""
openbox=""
pulse=""
keeper=""
# stop PID: SIGTERM, then SIGKILL if it still runs after two seconds, and reaps it. A server that
# misses its SIGTERM (openbox was seen to sleep on in poll) must not hold the session, and the test
# run, for ever.
stop() {
    [[ -n $1 ]] || return 0
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 20); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}
cleanup() {
    stop "$keeper"
    stop "$pulse"
    stop "$openbox"
    stop "$xvfb"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Sound: a private server on a socket in the session's folder, so sessions side by side never share
# a sink. Without PulseAudio the session runs silent (tests of sound then say what is missing).
if command -v pulseaudio >/dev/null && command -v pactl >/dev/null; then
    mkdir -m 700 "$work/pulse"
    XDG_RUNTIME_DIR="$work/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        --disable-shm=yes --load="module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
        --load="module-null-sink sink_name=clipmoor_null rate=48000" >"$work/pulse.log" 2>&1 &
    pulse=$!
    export PULSE_SERVER="unix:$work/pulse/native"
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && break
        if ! kill -0 "$pulse" 2>/dev/null; then
            echo "x11-session: pulseaudio did not start:" >&2
            cat "$work/pulse.log" >&2
            pulse=""
            unset PULSE_SERVER
            break
        fi
        sleep 0.1
    done
    [[ -n ${PULSE_SERVER-} ]] && export CLIPMOOR_TEST_SINK=clipmoor_null
fi
# Left idle, the null sink renders two seconds of silence ahead, and a stream that starts then waits
# behind them: every sound played here was heard about two seconds late. A quiet recorder on its
# monitor keeps the sink a few milliseconds ahead, as a sound card's sink in use is. It starts first,
# and the command once the sink has caught up (within two seconds, while the desktop starts).
if [[ -n ${CLIPMOOR_TEST_SINK-} ]] && command -v parec >/dev/null; then
    parec --device="$CLIPMOOR_TEST_SINK.monitor" --raw --latency-msec=20 >/dev/null 2>&1 &
    keeper=$!
fi

Xvfb -displayfd 3 -screen 0 "${CLIPMOOR_X11_SCREEN:-1920x1080x24}" -nolisten tcp -noreset \
    3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    if ! kill -0 "$xvfb" 2>/dev/null; then
        echo "x11-session: Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
number=$(head -n 1 "$work/display")
if [[ -z $number ]]; then
    echo "x11-session: Xvfb did not report its display" >&2
    exit 1
fi
export DISPLAY=":$number"
# A Wayland login around this session must not make its apps look like Wayland ones.
export XDG_SESSION_TYPE=x11
unset WAYLAND_DISPLAY

openbox --sm-disable >"$work/openbox.log" 2>&1 &
openbox=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    if ! kill -0 "$openbox" 2>/dev/null; then
        echo "x11-session: openbox did not start:" >&2
        cat "$work/openbox.log" >&2
        exit 1
    fi
    sleep 0.1
done

dbus-run-session -- "$0" --inside-bus "$@"
