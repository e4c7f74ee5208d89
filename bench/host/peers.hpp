#pragma once
// The peer processes the benchmarks start from this binary. The host and the viewer read their
// secret (the unattended-access password) as the first line of standard input; each ends when
// its input closes; what they report goes to standard output, one line each.
#include <string>

namespace zr::bench {

// A core instance as the desktop runs it, without windows: identity and unattended password in
// `data_dir`, signal client, bridge, session manager and payload dispatcher; capture, input and
// clipboard on `display`. Prints "online <device ID>" once registered.
int run_host_peer(const std::string& display, const std::string& signal_url, const std::string& data_dir);

// The scripted viewer: asks `host_id` for a session through the signal server, answers the
// password, then decodes every region onto a canvas of the monitor and reads the marks. Prints
// "ready", then for every frame "frame <ns> <jpeg bytes>", for every time stamp first seen
// "picture <number> <ns>", and for every picture whose marks it could check in one region
// "check <number> <torn 0|1>" (times on the monotonic clock).
int run_viewer_peer(const std::string& signal_url, const std::string& host_id, const std::string& data_dir);

// The screen activity alone on `display`: "desktop" draws the static desktop, "phase NAME
// SECONDS" runs a phase and prints "t <number> <wall-clock ms>" per picture drawn, then "ok N".
int run_workload_peer(const std::string& display);

// The viewer's screen watched for the time stamp: "find CELL X Y W H" answers "ok X Y" where a
// mark with cells of CELL pixels shows now with its corner in that rectangle; "watch X Y CELL SECONDS" prints "t <number> <wall-clock
// ms>" for every time stamp at (X, Y) the first moment it showed, then "ok N".
int run_glass_peer(const std::string& display);

}  // namespace zr::bench
