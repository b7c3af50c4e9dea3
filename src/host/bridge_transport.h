#pragma once

#include <QtGlobal>

// How calls, answers and events travel between a page and the host. This is the one description;
// the bridge object, its page-side script, the held messages and the long strings point here. The
// host writes the constants into the page's script (bridge_script.cpp.in), so both sides read them
// from this file.
//
// Small messages go through the page's web channel as JSON text: a call as invoke(id, command,
// ARGS_JSON), its answer as answered(id, ok, VALUE_JSON), an event as eventArrived(name, JSON,
// source).
//
// Large texts stay out of the channel, which converts each one several times on the GUI thread:
// - A string of at least kLargeBytes (UTF-16 units in a page) is a long one and travels as its own
//   text, outside the JSON, where a null stands in for it.
// - Large answers and events are held for the page (HeldMessages) and described by a small signal:
//   heldAnswered(id, ok, DESCRIPTION) or heldEventArrived(name, DESCRIPTION, source), where
//   DESCRIPTION is {"json": TEXT} or {"jsonTicket": T} for the JSON text (by ticket when it is
//   longer than kLargeBytes) and "texts": [[POINTER, T1, T2, ...], ...] for the long strings, each
//   in parts of at most kPartBytes of UTF-8 cut between characters. The page fetches each ticket
//   once from app://localhost + kHeldPathPrefix + ticket, reading the bytes (a text decoded by the
//   request would lose a byte-order mark at the start of a part), or releases it with
//   releaseHeld(ticket). The page's own request interceptor puts the document's key, which its
//   scripts never see, in the header kPageKeyHeader; a ticket is answered only to the document it
//   was held for. Each document of a window has its own key, and what the one before it left
//   unfetched is given up when a new one loads.
// - Large arguments (long strings, or a JSON text longer than kPieceUnits) go as openCall(id,
//   command, POINTERS_JSON), then appendText(id, index, kPieceLead + piece) for the pieces of each
//   text in order (text 0 is the JSON text, text i the long string at pointer i - 1), at most
//   kPieceUnits each and a surrogate pair never cut, then closeCall(id). The lead stands first
//   because the channel drops a byte-order mark at the start of every string it carries. A page
//   keeps a few pieces in flight and stops sending once its call is answered (refused early). At a
//   new document the page calls pageStarted() first: what its predecessor left half sent is given up.
//
// Order: a page's calls take effect in the order it made them. A call waits until every call
// before it has arrived whole and, unless that call's command waits on the world outside the
// program (CommandLane::Beside), has answered.
//
// Bounds: what is held for a document, and what each of its calls takes until its command has
// answered, count against the document's budget (MessageBudget), within which each window keeps a
// room of its own. A call takes a fixed share for its place in the queue, the bytes of the texts
// it came in (pieced calls keep them until they are parsed), and what parsing its JSON text makes,
// reckoned from the text (ParsedJsonSize): a short call's as it arrives, a pieced call's piece by
// piece. Long strings count at their bytes.
namespace vellumine::host {

// A string of at least this many bytes (UTF-16 units in a page) is a long one; a JSON text of more
// goes by ticket.
constexpr qsizetype kLargeBytes = 64 * 1024;
// A page fetches a long string in parts of at most this many bytes, each read in a task of its own.
constexpr qsizetype kPartBytes = 1024 * 1024;
// A page sends a text in pieces of at most this many UTF-16 units, each behind kPieceLead.
constexpr qsizetype kPieceUnits = 64 * 1024;
constexpr char16_t kPieceLead = u'+';
// Where a page fetches what is held for it, and the request header that carries its document's key.
constexpr const char *kHeldPathPrefix = "/host-message/";
constexpr const char *kPageKeyHeader = "X-Vellumine-Page";

} // namespace vellumine::host
