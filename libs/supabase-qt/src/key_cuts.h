#pragma once

#include "supabase/result.h"
#include "supabase/rows.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace supabase {

class Client;

// Where a long ordered read is cut into parts that are read at once. The
// server hands the cuts out: only the database compares keys, in the column's
// own collation, so no value of the client's making ever bounds a part. Each
// cut is a whole key of the order's first column, as a row holds it; a part
// runs from one cut up to the next, so that rows with equal keys never lie on
// both sides of a cut.
namespace key_cuts {

// How many parts a read is cut into at most: twice the connections a client
// keeps to one server, so that they stay busy when some parts are small.
constexpr int kParts = 12;
// The fewest rows a part holds: below a server's usual answer (1,000 rows) a
// part more costs a request more and saves no time.
constexpr int kLeastRows = 750;

// Asks the server function for the cuts of column into up to parts parts of
// at least least rows each. The function is called through rpc with
// {"p_column", "p_parts", "p_least"} and answers a JSON array of the column's
// values in ascending order (empty when the rows make one part). Any other
// answer is an error: a cut of the wrong kind would bound the parts wrongly.
QCoro::Task<Result<QList<Value>>> fetch(const Client *client, QString function, QString column, int parts,
                                        int least);

// The cuts in the order a read in the given direction meets them.
QList<Value> inReadOrder(QList<Value> ascending, bool readAscending);

}  // namespace key_cuts
}  // namespace supabase
