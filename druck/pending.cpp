// The print program's library (still to come).
namespace druck {}
