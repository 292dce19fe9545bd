#pragma once

// The cases of an edit screen's read of its row by id (components/row_load.h),
// shared by the tests of the screens that read one:
//
//   void load_data() { rowLoadCases(); }
//   void load() { QFETCH(int, which); QFETCH(RowLoadEnd, expected);
//                 const qint64 ids[] = {0, own, own + 1000000, othersRow}; ... }

#include "components/flow/row_load.h"

#include <QTest>

Q_DECLARE_METATYPE(RowLoadEnd)

namespace testsupport {

// which: 0 for id 0, 1 for the account's own row, 2 for an id that matches
// nothing, 3 for a row of another account.
inline void rowLoadCases()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<RowLoadEnd>("expected");
    QTest::newRow("id 0") << 0 << RowLoadEnd::NoId;
    QTest::newRow("own row") << 1 << RowLoadEnd::Loaded;
    QTest::newRow("id that matches nothing") << 2 << RowLoadEnd::Missing;
    QTest::newRow("row of another account") << 3 << RowLoadEnd::Missing;
}

}  // namespace testsupport
