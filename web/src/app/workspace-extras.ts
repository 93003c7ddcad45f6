// Style rules shared by the workspace screens; kept in their own sheet, loaded before the main one.
import './workspace-extras.css';
