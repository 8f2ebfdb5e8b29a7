#pragma once
// Memory the C library's allocator holds free: after the start-up (the login
// window and its page gone, the player and main windows up) several MB of it
// lie in the middle of its heaps, where it never hands them back by itself.
namespace platform {
// Gives the free pages of every heap back to the system.
void ReturnFreeMemory();
}  // namespace platform
