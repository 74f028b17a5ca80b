#!/usr/bin/env python3
"""Times commands in rounds: every round runs each command once, in an order
that turns from round to round, after two rounds of warm-up. Prints per
command the median wall time, the median CPU time (the child's user +
system) and, for all but the first, the median over rounds of its time
divided by the first command's in the same round (wall/cpu). Pairing within
a round keeps a burst of load from elsewhere from falling on one command.

usage: paired_runs.py ROUNDS LABEL COUNT NAME... -- COMMAND...
(each COMMAND one string, split at spaces; as many names as commands)
"""
import os
import statistics
import sys
import time


def run_once(argv):
    """Wall and CPU seconds of one run, output thrown away."""
    null = os.open(os.devnull, os.O_WRONLY)
    try:
        actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    finally:
        os.close(null)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit("failed: " + " ".join(argv))
    return wall, usage.ru_utime + usage.ru_stime


def main():
    args = sys.argv[1:]
    split = args.index("--")
    rounds, label, count = int(args[0]), args[1], args[2]
    names, commands = args[3:split], [c.split() for c in args[split + 1:]]
    assert len(names) == len(commands) and commands
    walls = [[] for _ in commands]
    cpus = [[] for _ in commands]
    for number in range(rounds + 2):
        order = list(range(len(commands)))
        turn = number % len(order)
        order = order[turn:] + order[:turn]
        times = {}
        for i in order:
            times[i] = run_once(commands[i])
        if number < 2:
            continue
        for i, (wall, cpu) in times.items():
            walls[i].append(wall)
            cpus[i].append(cpu)
    for i, name in enumerate(names):
        ratio = ""
        if i:
            wall_ratio = statistics.median(w / b for w, b in zip(walls[i], walls[0]))
            cpu_ratio = statistics.median(c / b for c, b in zip(cpus[i], cpus[0]) if b > 0)
            ratio = "  ratio %.2f/%.2f" % (wall_ratio, cpu_ratio)
        print("%-10s %6s  %-15s wall %9.2f ms  cpu %8.2f ms%s" % (
            label, count, name, statistics.median(walls[i]) * 1000, statistics.median(cpus[i]) * 1000, ratio))


main()
