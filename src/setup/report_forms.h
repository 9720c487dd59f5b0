// The report forms an installation supplies: one .FRM file per report of the reports
// menu, each as wide as its report prints (PINLIST 132, PINPHONE 80, PINRPT 155,
// USAGE 132, CALL_LOG 155, PROFILE 80, OPEN 155; the lists 80).
#pragma once

#include <string>
#include <vector>

#include "runtime/report/frm_format.h"

namespace virivu::setup {

struct KitForm {
  const char* file;  // "PINLIST.FRM"
  runtime::ReportForm form;
};

// Every form, in the order of the reports menu.
const std::vector<KitForm>& kitReportForms();

}  // namespace virivu::setup
