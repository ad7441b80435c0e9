#include "receivables/invoice_overview_window.h"
