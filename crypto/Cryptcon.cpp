// The cipher component lands here.
