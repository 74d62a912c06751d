#!/usr/bin/python3
# pyatspi-walk.py PID ROUNDS
#
# The reference walk the snapshot benchmark compares against: reads role, name and screen extents of
# every element under the app's first window through pyatspi, ROUNDS times, and prints the mean
# milliseconds of one walk and the number of elements read.
import sys
import time

import pyatspi


def walk(node):
    count = 1
    node.getRole()
    node.name
    node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    for child in node:
        if child is not None:
            count += walk(child)
    return count


def main():
    pid, rounds = int(sys.argv[1]), int(sys.argv[2])
    desktop = pyatspi.Registry.getDesktop(0)
    app = next(a for a in desktop if a is not None and a.get_process_id() == pid)
    window = app[0]
    count = walk(window)
    start = time.perf_counter()
    for _ in range(rounds):
        # A fresh read each time, as a snapshot makes.
        window.clear_cache()
        count = walk(window)
    print(f"{(time.perf_counter() - start) * 1000 / rounds:.3f} {count}")


main()
