#!/usr/bin/env python3
"""The real window timed as a user meets it, through salvane-probed (the
program users run, with a probe that writes when it presents a frame and when
a key reaches it):

- first frame: from starting the program to its first presented frame (the
  window is shown with it), over --runs starts;
- key to screen: with a folder read, from a key pressed in the window to the
  next frame presented (and to that frame drawn, before the renderer puts it
  on screen), for --keys keys typed into the employer's number (Tab
  from the preview's first button, then digits and Backspace).

Run it on a display of its own (Xvfb with a window manager, say), the machine
otherwise quiet:
    Xvfb :77 -screen 0 1366x768x24 & openbox --display :77 &
    DISPLAY=:77 bench/window_latency.py build/salvane-probed --folder /tmp/f45
    DISPLAY=:77 bench/window_latency.py build/windows/salvane-probed.exe --wine
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def start(program, wine, folder):
    argv = (["wine", program] if wine else [program]) + ([folder] if folder else [])
    env = dict(os.environ)
    if wine:
        env.setdefault("WINEDEBUG", "-all")
    return subprocess.Popen(argv, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            env=env, text=True, bufsize=1)


def next_event(proc, wanted, seen=None):
    """The time (µs) of the program's next line `probe <wanted> <µs>`; the
    other probe lines read on the way go to `seen` as (what, µs)."""
    for line in proc.stderr:
        parts = line.split()
        if len(parts) == 3 and parts[0] == "probe":
            if parts[1] == wanted:
                return int(parts[2])
            if seen is not None:
                seen.append((parts[1], int(parts[2])))
    raise RuntimeError(f"the program ended before « {wanted} »")


def stop(proc):
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True,
                          text=True).stdout.strip()


def figures(name, samples):
    samples = sorted(samples)
    print(f"{name}: median {statistics.median(samples):.1f} ms, "
          f"min {samples[0]:.1f}, max {samples[-1]:.1f} ({len(samples)} samples)")


def first_frame(args):
    samples = []
    for _ in range(args.runs):
        began = time.time_ns() // 1000
        proc = start(args.program, args.wine, None)
        try:
            samples.append((next_event(proc, "presented") - began) / 1000)
        finally:
            stop(proc)
        time.sleep(0.5)
    figures("first frame", samples)


def key_to_screen(args):
    proc = start(args.program, args.wine, args.folder)
    try:
        next_event(proc, "presented")
        window = xdotool("search", "--sync", "--name", "Salvane").splitlines()[0]
        xdotool("windowfocus", "--sync", window)
        time.sleep(0.5)
        xdotool("key", "Return")  # « Choisir le dossier de paie… » has the focus
        next_event(proc, "ready")
        time.sleep(1.0)
        xdotool("key", "Tab")  # from « Changer de dossier » into the employer's number
        time.sleep(0.5)
        samples, drawing = [], []
        keys = ["5", "BackSpace"] * (args.keys // 2)
        for key in keys:
            xdotool("key", key)
            pressed = next_event(proc, "key")
            seen = []
            presented = next_event(proc, "presented", seen)
            samples.append((presented - pressed) / 1000)
            # the frames drawn for it, the last one the presented one
            drawn = [us for what, us in seen if what == "drawn"]
            drawing.append((drawn[-1] - pressed) / 1000 if drawn else 0.0)
            time.sleep(0.15)  # the window idles again between keys, as a user types
        figures(f"key to screen ({args.folder})", samples)
        figures("  of which to the frame drawn, before its presenting", drawing)
    finally:
        stop(proc)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--wine", action="store_true", help="run the Windows program under Wine")
    parser.add_argument("--runs", type=int, default=10, help="starts timed to the first frame")
    parser.add_argument("--folder", help="a payroll folder: times key to screen on its preview")
    parser.add_argument("--keys", type=int, default=20)
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        sys.exit("window_latency: DISPLAY is not set")
    if args.folder:
        key_to_screen(args)
    else:
        first_frame(args)


if __name__ == "__main__":
    main()
