#include "components/frame/read_text.h"

#include "tessaro/widgets/tz_text_field.h"

#include <QLineEdit>

void fillReadText(TzTextField *field, const QString &text)
{
    if (!field)
        return;
    // Set by the user's edits only; setText clears it.
    const QLineEdit *edit = field->lineEdit();
    if (edit->isModified() && !edit->text().isEmpty())
        return;
    field->setText(text);
}
