#pragma once
// Ends a document's progress display (SetProgressText with no text) however the scope ends.

#include <shell/animation_doc.h>

class CProgressTextScope
{
  public:
    CProgressTextScope(CAnimationDoc* document, ProgressRecord* record)
        : m_pDocument(document), m_pRecord(record)
    {
    }
    ~CProgressTextScope() { m_pDocument->SetProgressText(m_pRecord, nullptr); }
    CProgressTextScope(const CProgressTextScope&) = delete;
    CProgressTextScope& operator=(const CProgressTextScope&) = delete;

  private:
    CAnimationDoc* m_pDocument;
    ProgressRecord* m_pRecord;
};
