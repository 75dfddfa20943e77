#pragma once

// Wires the data model into the client core: the records of replies (ZRRecordFactory), the hub's signed-in user
// and its list models. The app calls it at start-up, before the client hub is first made; the location manager
// registers itself as the position source when it is made.
namespace ZRModelRegistration {

void registerModel();

} // namespace ZRModelRegistration
