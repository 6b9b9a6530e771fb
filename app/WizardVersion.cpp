// Keeps the wizard library non-empty until its classes land.
