#pragma once

// A TCP port on 127.0.0.1 that was free a moment ago: bound, read and let go.
// Another process may take it in between, so use it only where a clash
// would merely fail a test, never to decide where to send anything.
int FindFreeLoopbackPort();
// The same on ::1.
int FindFreeIpv6LoopbackPort();
