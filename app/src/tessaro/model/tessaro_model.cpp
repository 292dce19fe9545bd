#include "tessaro/model/tessaro_model.h"

void TessaroModel::init(QWidget *context)
{
    if (m_initialized)
        return;
    initState(context);
    m_initialized = true;
}

FieldValidator asValidator(const ModelValidator &validator, QWidget *context)
{
    if (!validator)
        return {};
    // The context is the page that owns the model and outlives its fields.
    return [validator, context](const QString &text) { return validator(context, text); };
}
