"""Each figure of the table: the launcher measured beside its peer or limit, in the same run."""

import json
import os
import re
import shutil
import subprocess
import time
from dataclasses import dataclass
from typing import Optional

from . import nginx
from .processes import GIB, MIB, Launcher, find_program, resident_bytes
from .trust import make_authority, trusting


@dataclass
class Row:
    figure: str
    launcher: str
    peer: str = ""
    ratio: str = ""
    goal: str = ""
    met: Optional[bool] = None


def ms(seconds):
    return f"{seconds * 1000:.2f} ms"


def mib(size):
    return f"{size / MIB:.2f} MiB"


# --- 1. Start to page -----------------------------------------------------------------------------

def start_to_page(build, work, settings):
    """Process start to the first byte of "/" over HTTP, median of `runs` starts each. The three
    servers start in turns, so that the machine's noise falls on all of them alike."""
    # No xdg-open on the launcher's PATH: the opener is found on no PATH entry and ends at once.
    # A real one is the desktop's work, started on a thread of its own beside serving.
    empty = os.path.join(work, "empty-bin")
    os.makedirs(empty, exist_ok=True)
    site = os.path.join(work, "nginx")
    os.makedirs(os.path.join(site, "www"), exist_ok=True)
    shutil.copy(build.page, os.path.join(site, "www", "index.html"))
    port = nginx.free_port()
    nginx.write_configuration(site, port, os.path.join(site, "www"))

    command = [build.start_to_page, "--runs", str(settings.runs),
               "launcher", "--", build.launcher, ";",
               "minimal", "--", build.minimal_server, ";",
               "nginx", "--port", str(port), "--", *nginx.command(site), ";"]
    done = subprocess.run(command, env={"PATH": empty, "HOME": work, "LANG": "C.UTF-8"},
                          check=True, capture_output=True, text=True)
    medians = {name: times["median_us"] / 1e6 for name, times in json.loads(done.stdout).items()}
    launcher, minimal, peer = medians["launcher"], medians["minimal"], medians["nginx"]
    return [
        Row("Start to page, vs minimal server", ms(launcher), ms(minimal),
            f"{launcher / minimal:.2f}", "<= 1.5", launcher <= 1.5 * minimal),
        Row("Start to page, vs nginx", ms(launcher), ms(peer), f"{launcher / peer:.2f}", "< 1",
            launcher < peer),
    ]


# --- 2. /status under load ------------------------------------------------------------------------

def wrk(url, headers, settings, script=None):
    """Requests per second and the 99th percentile latency in seconds, from Debian's wrk."""
    command = [find_program("wrk"), "-t", "1", "-c", "32", "-d", f"{settings.load_seconds}s",
               "--latency"]
    if settings.pinned:
        command = ["taskset", "-c", "1"] + command
    for name, value in headers.items():
        command += ["-H", f"{name}: {value}"]
    if script:
        command += ["-s", script]
    output = subprocess.run(command + [url], check=True, capture_output=True, text=True).stdout
    for problem in ("Non-2xx or 3xx responses", "Socket errors"):
        if problem in output:
            raise RuntimeError(f"wrk against {url}: {problem}\n{output}")
    rate = float(re.search(r"Requests/sec:\s+([0-9.]+)", output).group(1))
    p99, unit = re.search(r"\s99%\s+([0-9.]+)(us|ms|s)", output).groups()
    return rate, float(p99) / {"us": 1e6, "ms": 1e3, "s": 1}[unit]


def status_under_load(build, work, settings):
    cpu = 0 if settings.pinned else None
    with Launcher(build, os.path.join(work, "load-launcher"), cpu=cpu) as launcher:
        _, body = launcher.post("/status")
        rate, p99 = wrk(f"http://{launcher.host}/status", launcher.gate_headers(), settings,
                        script=os.path.join(build.bench_source, "load", "post_status.lua"))

    # nginx answers a GET of a file as long as the status reply (it refuses POSTs to files).
    site = os.path.join(work, "load-nginx")
    root = os.path.join(site, "www")
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "status"), "w") as status:
        status.write(body)
    with nginx.Nginx(site, root, cpu=cpu) as server:
        peer_rate, peer_p99 = wrk(f"http://127.0.0.1:{server.port}/status", {}, settings)

    return [
        Row("/status requests per second (32 conn.)", f"{rate:,.0f}", f"{peer_rate:,.0f}",
            f"{rate / peer_rate:.2f}", ">= 0.7", rate >= 0.7 * peer_rate),
        Row("/status p99 latency", ms(p99), ms(peer_p99), "", "< 5 ms", p99 < 0.005),
    ]


# --- 3 and 4. Memory and output pass-through ------------------------------------------------------

def flood(build, work, settings):
    """One game run through the simulator that floods both output streams: the launcher's
    resident size before and during it, and the rate of its error output through the launcher,
    against the same game's error output through `cat`. The simulator times its own writes, which
    wait whenever the reader falls behind: the same clock for both readers."""
    size = settings.flood_bytes
    folder = os.path.join(work, "flood-launcher")
    through_launcher = os.path.join(work, "flood-seconds-launcher")
    with Launcher(build, folder, HORIZON_SIM_FLOOD_BYTES=size, HORIZON_SIM_PLAY_SECONDS=0,
                  HORIZON_SIM_FLOOD_REPORT=through_launcher) as launcher:
        time.sleep(0.5)
        idle = resident_bytes(launcher.pid)
        status, reply = launcher.post("/install")
        if status != 200:
            raise RuntimeError(f"/install answered {status}: {reply}")
        before = resident_bytes(launcher.pid)

        status, reply = launcher.post("/play")
        if status != 200:
            raise RuntimeError(f"/play answered {status}: {reply}")
        peak = before
        last_poll = 0.0
        while True:
            peak = max(peak, resident_bytes(launcher.pid))
            now = time.monotonic()
            if now - last_poll > 0.05:
                last_poll = now
                if launcher.post("/status")[1].startswith('{"playing":false'):
                    break
            time.sleep(0.002)
        peak = max(peak, resident_bytes(launcher.pid, "VmHWM"))
        outcome = launcher.post("/status")[1]
        if "Откройте" in outcome:
            raise RuntimeError("the game failed: " + outcome)
        env = dict(os.environ, HORIZON_SIM_HOME=launcher.simulator_home,
                   HORIZON_SIM_FLOOD_BYTES=str(size), HORIZON_SIM_PLAY_SECONDS="0",
                   HORIZON_SIM_STEP_MS="0",
                   HORIZON_SIM_FLOOD_REPORT=os.path.join(work, "flood-seconds-cat"))

    # The same game with its error output through cat, and standard output to the null device.
    cat = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    game = subprocess.run([build.simulator, "play", "--instance", "sim-1", "--world", "Zarnek"],
                          env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=cat.stdin)
    cat.stdin.close()
    cat.wait()
    if game.returncode != 0:
        raise RuntimeError(f"the simulator's game ended with status {game.returncode}")

    def seconds(report):
        with open(report) as text:
            return float(text.read())

    elapsed, cat_elapsed = seconds(through_launcher), seconds(env["HORIZON_SIM_FLOOD_REPORT"])
    rate, cat_rate = size / elapsed, size / cat_elapsed
    growth = peak - before
    flooded = f"{size / GIB:g} GiB" if size >= GIB else f"{size // MIB} MiB"
    return [
        Row("Resident size, idle after start", mib(idle), "", "", "< 8 MiB", idle < 8 * MIB),
        Row(f"Resident growth, game writing {flooded} x2", mib(growth), "", "", "< 1 MiB",
            growth < MIB),
        Row("Game error output through the launcher", f"{rate / MIB:,.0f} MiB/s",
            f"{cat_rate / MIB:,.0f} MiB/s", f"{rate / cat_rate:.2f}", ">= 0.8",
            rate >= 0.8 * cat_rate),
    ]


# --- 5. Installation ------------------------------------------------------------------------------

def hyperfine(commands, settings, prepare=None, wrapper=()):
    """Mean seconds per run of each named command, from hyperfine (itself run under `wrapper`)."""
    out = os.path.join(settings.work, "hyperfine.json")
    command = [*wrapper, find_program("hyperfine"), "-N", "--style", "none", "--warmup", "3",
               "--runs", str(settings.runs), "--export-json", out]
    if prepare:
        command += ["--prepare", prepare]
    for name, text in commands.items():
        command += ["-n", name, text]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    with open(out) as results:
        return {result["command"]: result["median"] for result in json.load(results)["results"]}


def installation(build, work, settings):
    authority_folder = os.path.join(work, "authority")
    _, certificate, key = make_authority(authority_folder)
    trusted = trusting(authority_folder)
    site = os.path.join(work, "install-nginx")
    root = os.path.join(site, "www")
    os.makedirs(os.path.join(root, "zarnek"), exist_ok=True)
    os.symlink(build.release_folder, os.path.join(root, "zarnek", "releases"))

    with nginx.Nginx(site, root, tls=(certificate, key)) as server:
        base = f"https://localhost:{server.port}/zarnek/releases"
        with Launcher(build, os.path.join(work, "install-launcher"), wrapper=trusted,
                      ZARNEK_RELEASE_BASE=base) as launcher:
            status, reply = launcher.post("/install")
            if status != 200 or "HTTPS" not in reply:
                raise RuntimeError(f"the first /install did not download: {status} {reply}")
            installed = os.path.join(launcher.simulator_home, "profiles", "sim-1",
                                     "horizon-mods", "zarnek.hmod")
            headers = " ".join(f"-H '{name}: {value}'"
                               for name, value in launcher.gate_headers().items())
            commands = {
                "curl": f"curl -sf -o /dev/null {base}/{build.version}/zarnek.hmod",
                "launcher": f"curl -sf -o /dev/null -X POST {headers} "
                            f"http://{launcher.host}/install",
            }
            current = hyperfine(commands, settings, wrapper=trusted)
            downloading = hyperfine(commands, settings, prepare=f"rm -f {installed}",
                                    wrapper=trusted)

    return [
        Row("/install, pack already current", ms(current["launcher"]), ms(current["curl"]),
            f"{current['launcher'] / current['curl']:.2f}", "<= 1.5",
            current["launcher"] <= 1.5 * current["curl"]),
        Row("/install, downloading the pack", ms(downloading["launcher"]),
            ms(downloading["curl"]), f"{downloading['launcher'] / downloading['curl']:.2f}",
            "<= 1.5", downloading["launcher"] <= 1.5 * downloading["curl"]),
    ]


# --- 6. Size --------------------------------------------------------------------------------------

def sizes(build, work, settings):
    stripped = os.path.join(work, "zarnek-launcher.stripped")
    subprocess.run(["strip", "-o", stripped, build.launcher], check=True)
    rows = [Row("Linux executable, stripped", mib(os.path.getsize(stripped)))]
    if build.windows_launcher and os.path.exists(build.windows_launcher):
        size = os.path.getsize(build.windows_launcher)
        rows.append(Row("Windows .exe, static", mib(size), "", "", "< 5 MiB", size < 5 * MIB))
    else:
        rows.append(Row("Windows .exe, static", "not built"))
    return rows
