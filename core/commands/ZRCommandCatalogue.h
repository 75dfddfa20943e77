#pragma once

// The reply classes of the server's commands, other than the connection's own and the chat commands.
namespace ZRCommandCatalogue {

// Registers the reply class of every command of the catalogue with the packet registry and makes the client
// hub's current user the signed-in user that replies update. Called at start-up, before the first request is
// sent; calling it again registers the same classes again.
void registerCommandCatalogue();

} // namespace ZRCommandCatalogue
