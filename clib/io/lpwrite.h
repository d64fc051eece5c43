// The Quorv text writer: a loaded linear or mixed-integer model as the text
// that QVreadQuorvFile reads back as the same model.
#pragma once

#include <string>

struct QuorvModel;

// Writes the model. 0; 2010 for a null model or file name; 2031 for a model
// without data; 2009 while its queries are blocked; 2007 for an objective
// sense other than 1 and -1; 2004 for a row type other than L, E and G;
// 2029 for what the format cannot carry (the reason kept for
// QVgetFileError): an objective constant, quadratic, cone or nonlinear
// data, sets, semicontinuous columns, a name that is no name token or is a
// keyword, a row name that is no label, two rows or columns written under
// one name, a binary column with bounds other than 0 and 1, a number that
// is not finite, a model without columns; 2002 when the file cannot be
// created or written; 2001. Every refusal comes before the file is made.
int lpwrite_model(QuorvModel* model, const char* fileName);

// A number as the format writes it: sign, digits and a period, never an
// exponent. The form of "%+.16f" without the zeros at the end of its
// fraction (+5., +0.25, -3.) when that reads back as the same double, else
// the shortest fixed-point digits that do.
std::string lpwrite_number(double value);
