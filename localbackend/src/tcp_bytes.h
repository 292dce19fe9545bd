#pragma once

namespace lb {

// Bytes a TCP socket has received so far (0 when the kernel does not say).
unsigned long long tcp_bytes_received(int fd);

}  // namespace lb
