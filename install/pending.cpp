// The installer's library (still to come).
namespace inst {}
